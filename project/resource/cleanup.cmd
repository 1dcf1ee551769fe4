/* The installation's resource clean-up file. The module "exec" has the console run it when the engine stops,
   before the console itself is cleaned up; its lines run at user level, as those of the start-up file do.

   It takes the default scene down again: the driver of the box's turn, the client tree and the scene. */
~/Turn/ConEvaluate SetDoUpdate[False];
~/DelObject Turn;
~/Vr/Client/Disconnect;
~/Vr/Client/DelChildren;
~/Vr/Server/DelObject Scene;
