// Work of a script setter for the thread that runs the frames, with the caller waiting for it.
#include "modules/glclient/framework.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "kernel/error/error.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/vr/server/frame.h"

namespace {

// What the waiting caller and the frame thread share; the last of the two to let go frees it.
struct GLCLN_Handoff {
  uint32_t (*Work)(OBJSYS_ObjectRecord *object);
  uint32_t Answer = 0;
  std::mutex Lock;
  std::condition_variable Done;
  bool Ran = false;
  std::atomic<int> Holders{2};
  void Release() {
    if (Holders.fetch_sub(1) == 1) delete this;
  }
};

void GLCLN_RunHandoff(OBJSYS_ObjectRecord *object, const void *data, uint32_t) {
  GLCLN_Handoff *handoff = (GLCLN_Handoff *)data;
  const uint32_t answer = handoff->Work(object);
  {
    std::lock_guard<std::mutex> guard(handoff->Lock);
    handoff->Answer = answer;
    handoff->Ran = true;
  }
  handoff->Done.notify_all();
  handoff->Release();
}

}  // namespace

uint32_t GLCLN_RunOnFrameThread(OBJSYS_ObjectRecord *object, uint32_t (*work)(OBJSYS_ObjectRecord *object),
                                const char *function) {
  if (!SRV_IsOffFrame()) return work(object);
  GLCLN_Handoff *handoff = new GLCLN_Handoff();
  handoff->Work = work;
  if (!SRV_DeferTask(GLCLN_RunHandoff, object, handoff, 0)) {
    delete handoff;
    return 0;
  }
  bool ran = false;
  uint32_t answer = 0;
  {
    std::unique_lock<std::mutex> lock(handoff->Lock);
    ran = handoff->Done.wait_for(lock, std::chrono::microseconds(OBJSYS_SyncTimeOut), [&] { return handoff->Ran; });
    answer = handoff->Answer;
  }
  handoff->Release();
  if (ran) return answer;
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator,
                        (std::string(function) + ", The frame thread did not take the work in time.\n").c_str());
  return 0;
}
