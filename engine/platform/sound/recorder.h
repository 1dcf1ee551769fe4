// The recording double of the sound unit, for tests: while it is installed, every call of the
// unit is logged as "<interface>.<call>(<arguments>)" in order ("Buffer.Play(0, 0, 1)",
// "Listener.SetPosition(0, 0, 0, 1)"), the devices it lists are the test's, and the calls a test
// names fail with the result it gives. Devices made while it is installed play nothing; their
// cursors stand where they were put.
#pragma once
#include <string>
#include <vector>

#include "platform/sound/sound.h"

// Makes the recorder the backend with an empty log and no failures, listing the devices given
// (the default device named first); devices made before stay with their backend. Remove puts
// OpenAL back.
void PLAT_SoundRecorderInstall(const std::vector<std::string> &devices = {"Recorded Device"});
void PLAT_SoundRecorderRemove();
// The log since the install or the last clear.
std::vector<std::string> PLAT_SoundRecorderCalls();
void PLAT_SoundRecorderClear();
// From now on every call of that name ("Listener.CommitDeferredSettings", "Device.Create") is
// logged and answers the result without doing anything; DS_OK ends that.
void PLAT_SoundRecorderFail(const std::string &call, PLAT_SoundResult result);
