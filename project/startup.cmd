Rem Start-up commands of the default project: one module a line, each after the modules it uses.
Rem "cputime" measures the time-stamp rate, so it comes before every module that takes time stamps.
AddModule math
AddModule parser
AddModule cputime
AddModule time
Rem "measure" updates in every frame; a project that reads its figures adds it here.
