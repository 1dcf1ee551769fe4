/* The installation's resource start-up file. The module "exec" has the console run it when the engine starts:
   each line is a shell command line, run at user level from the console's current object ("~" at this point).

   The default scene: the entity "Scene" with its Graphics node, the camera "Camera" at the origin looking down -z
   with the screen "Screen" of this machine, a light above and in front, a textured box that turns about its
   vertical axis with the simulation time, a floor below it and a text above it. The files are those of
   "scene/" beside this file (made by "scene/make.sh"), named from this folder, the current directory while the file runs. */
~/Vr/Server/AddObject Scene EntityServerClass;
~/Vr/Server/Scene/AddObject Graphics GraphicsServerClass;
~/Vr/Server/Scene/Graphics/AddObject Camera CameraServerClass;
~/Vr/Server/Scene/Graphics/Camera/ConEvaluate SetBgColor[{0.1, 0.15, 0.3, 1.0}];
~/Vr/Server/Scene/Graphics/Camera/ConEvaluate SetFar[100.0];
~/Vr/Server/Scene/Graphics/Camera/ConEvaluate SetFogging[False];
~/Vr/Server/Scene/Graphics/Camera/AddObject Screen TargetScreenServerClass;
~/Vr/Server/Scene/Graphics/AddObject Light LightServerClass;
~/Vr/Server/Scene/Graphics/Light/ConEvaluate SetPosition[{2.0, 4.0, -2.0}];
~/Vr/Server/Scene/Graphics/Light/ConEvaluate SetAmbient[{0.3, 0.3, 0.3, 1.0}];
/* The box's material: one stage, lit, with the picture "box.tga" on it. A stage's operation says how it meets
   what is drawn before it; the first (and only) stage of a material replaces it (0). */
~/Vr/Server/Scene/Graphics/AddObject Picture BitmapServerClass;
~/Vr/Server/Scene/Graphics/AddObject BoxMaterial MaterialServerClass;
~/Vr/Server/Scene/Graphics/BoxMaterial/AddObject Stage MapStageServerClass;
~/Vr/Server/Scene/Graphics/BoxMaterial/Stage/ConEvaluate SetOperation[0];
~/Vr/Server/Scene/Graphics/BoxMaterial/Stage/ConEvaluate SetAmbient[{1.0, 1.0, 1.0, 1.0}];
~/Vr/Server/Scene/Graphics/BoxMaterial/Stage/ConEvaluate SetDiffuse[{1.0, 1.0, 1.0, 1.0}];
~/Vr/Server/Scene/Graphics/BoxMaterial/Stage/ConEvaluate SetEmission[{0.5, 0.5, 0.5, 1.0}];
~/Vr/Server/Scene/Graphics/BoxMaterial/Stage/AddObject Texture LinkServerClass;
~/Vr/Server/Scene/Graphics/BoxMaterial/Stage/Texture/ConEvaluate SetTarget["../../../Picture"];
~/Vr/Server/Scene/Graphics/AddObject Box MeshServerClass;
~/Vr/Server/Scene/Graphics/Box/ConEvaluate SetPosition[{0.0, 0.0, -6.0}];
~/Vr/Server/Scene/Graphics/Box/AddObject Material LinkServerClass;
~/Vr/Server/Scene/Graphics/Box/Material/ConEvaluate SetTarget["../../BoxMaterial"];
/* The floor's material: one grey-green stage. */
~/Vr/Server/Scene/Graphics/AddObject FloorMaterial MaterialServerClass;
~/Vr/Server/Scene/Graphics/FloorMaterial/AddObject Stage MapStageServerClass;
~/Vr/Server/Scene/Graphics/FloorMaterial/Stage/ConEvaluate SetOperation[0];
~/Vr/Server/Scene/Graphics/FloorMaterial/Stage/ConEvaluate SetAmbient[{0.3, 0.4, 0.3, 1.0}];
~/Vr/Server/Scene/Graphics/FloorMaterial/Stage/ConEvaluate SetDiffuse[{0.4, 0.6, 0.4, 1.0}];
~/Vr/Server/Scene/Graphics/FloorMaterial/Stage/ConEvaluate SetEmission[{0.15, 0.3, 0.15, 1.0}];
~/Vr/Server/Scene/Graphics/AddObject Floor StaticMeshServerClass;
~/Vr/Server/Scene/Graphics/Floor/ConEvaluate SetPosition[{0.0, -1.5, -6.0}];
~/Vr/Server/Scene/Graphics/Floor/ConEvaluate SetRotation[{-Pi/2, {1.0, 0.0, 0.0}}];
~/Vr/Server/Scene/Graphics/Floor/AddObject Material LinkServerClass;
~/Vr/Server/Scene/Graphics/Floor/Material/ConEvaluate SetTarget["../../FloorMaterial"];
~/Vr/Server/Scene/Graphics/AddObject Title TextServerClass;
~/Vr/Server/Scene/Graphics/Title/ConEvaluate SetText["OrmelisPlayer"];
~/Vr/Server/Scene/Graphics/Title/ConEvaluate SetAlignment[15];
~/Vr/Server/Scene/Graphics/Title/ConEvaluate SetPosition[{0.0, 2.2, -6.0}];
/* The GL client mirrors the Graphics node; the client objects take the files. */
~/Vr/Client/ClassUsage Graphics Gl;
~/Vr/Client/Connect ~/Vr/Server;
~/Vr/Client/Scene/Graphics/Picture/ConEvaluate SetFile["scene/box.tga"];
~/Vr/Client/Scene/Graphics/Box/ConEvaluate SetFile["scene/box.mrm"];
~/Vr/Client/Scene/Graphics/Floor/ConEvaluate SetFile["scene/floor.bsd"];
~/Vr/Client/RequestUpdate;
~/Vr/Server/Scene/Graphics/Camera/Screen/ConEvaluate SetMachineName[GetObjectName[GetObject["~"]]];
/* The box turns once in eight seconds of simulation time. */
~/AddObject Turn IspInterfaceClass;
~/Turn/ConEvaluate UpdateFunction = Function[Context[GetObject["~/Vr/Server/Scene/Graphics/Box"], SetRotation[{Context[GetObject["~/Vr/Server"], GetSimulationTime[]]*Pi/4, {0.0, 1.0, 0.0}}]]];
~/Turn/ConEvaluate SetDoUpdate[True];
