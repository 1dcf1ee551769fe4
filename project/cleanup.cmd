Rem Clean-up commands of the default project: the modules in the reverse order of their start-up.
DelModule input
DelModule server
DelModule vr
DelModule winmp3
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
