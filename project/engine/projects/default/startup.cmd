Rem Start-up commands of the default project: one module a line, each after the modules it uses.
Rem "cputime" measures the time-stamp rate, so it comes before every module that takes time stamps.
AddModule time
AddModule cputime
AddModule math
AddModule parser
AddModule measure
AddModule objsys
AddModule shell
AddModule krnlco
Rem The language comes after the shell, through which it makes "~/Isp"; it reads "Setup.script".
AddModule isp
Rem The utility module adds the extended value types, the vector built-ins and HashTestClass to the language.
AddModule isputil
Rem The sound resources: the base class derives from the language's IspInterfaceClass, WavClass from it.
AddModule resource
AddModule wav
Rem Mp3Class derives from the base class too; it reports the version of its decoder.
AddModule winmp3
Rem The image readers (TGA, AVI, image lists): exported functions only, no classes.
AddModule video
Rem The scene: "vr" makes "~/Vr", the server module the server root "~/Vr/Server" with the simulation time.
AddModule vr
AddModule server
Rem "client" adds the client root "~/Vr/Client", which mirrors server trees, and the base classes of client objects.
AddModule client
Rem "physics" keeps the collidable list of physics objects; its update, after the scene's, runs the collision pass.
AddModule physics
Rem "Medium" pushes the hydrodynamic bodies by the media below each vacuum medium; "Hydro" adds fluids, balls of fluid and water surfaces.
AddModule Medium
AddModule Hydro
Rem "ships" adds hydrodynamic ships with their drive, steering, damage and explosion, and ships that home on a target.
AddModule ships
Rem "control" adds key-framed controllers that drive a four-float member of another object along the curve through their keys.
AddModule control
Rem Input comes before every module that installs input contexts, adds repeaters or makes input objects.
AddModule input
Rem The console "~/Console" takes the typed command lines; "Layout.script" of the input devices binds the keyboard to it.
AddModule console
Rem The input devices: every attached keyboard, mouse and joystick below "~/Input"; it reads "Layout.script".
AddModule inpdx
Rem The display: "output" makes "~/Output", under which "audio" and "opengl" add their objects.
AddModule output
AddModule audio
AddModule opengl
Rem The GL client opens the output window and renders the scene's screens every frame; it needs the scene's client base classes and the display.
AddModule glclient
Rem The sound client plays the scene's listeners and sources on the device that "Setup.script" names in SoundDevice (the empty text: the default device); it needs the scene's client base classes, and the output window.
AddModule dsclient
Rem The audio input: AudioInClass objects capture the default wave input and measure its level and frequencies; it needs the language.
AddModule AudioIn
Rem The text window: "text" has the base class of text outputs, "wintext" adds "~/Output/Text" and the window that shows the log.
AddModule text
AddModule wintext
Rem "exec" has the console run the installation's "../../../resource/startup.cmd"; its clean-up runs "cleanup.cmd" there.
AddModule exec
