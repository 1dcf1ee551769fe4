Rem Start-up commands of the default project: one module a line, each after the modules it uses.
AddModule math
