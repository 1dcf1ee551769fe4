Rem Clean-up commands of the default project: the modules in the reverse order of their start-up.
DelModule time
DelModule cputime
DelModule parser
DelModule math
