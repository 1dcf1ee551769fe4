Rem Clean-up commands of the default project: the modules in the reverse order of their start-up.
DelModule input
DelModule client
DelModule server
DelModule vr
DelModule wav
DelModule resource
DelModule isputil
DelModule isp
DelModule krnlco
DelModule shell
DelModule objsys
DelModule measure
DelModule parser
DelModule math
DelModule cputime
DelModule time
