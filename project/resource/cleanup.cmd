/* The installation's resource clean-up file. The module "exec" has the console run it when the engine stops,
   before the console itself is cleaned up; its lines run at user level, as those of the start-up file do. */
