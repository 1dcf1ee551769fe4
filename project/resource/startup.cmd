/* The installation's resource start-up file. The module "exec" has the console run it when the engine starts:
   each line is a shell command line, run at user level from the console's current object ("~" at this point),
   with this folder as the current directory while the file runs. */
