// BitmapServerClass: a bitmap's nine members with their data methods, member messages and notify lists, its UpdateAllData; the playback clock, restarted by the start-up, by the script and compiled setters of Playing and by Play, and the messages Playing and StartTime to the clients.
#include "modules/vr/classes/prs/object/map/bitmap/srv/srv.h"

#include "modules/vr/server/frame.h"
#include "modules/vr/server/server.h"

SRV_DEFINE_SERVER_CLASS_WITH_HOOKS(Bitmap, BITMAP_MEMBERS, &BitmapServerClass_Hooks)

namespace {

BitmapInterfaceData *BITMAP_Block(OBJSYS_ObjectRecord *object) {
  return SRV_BlockAs<BitmapInterfaceData>(object, &BitmapServerClass_Table);
}

#pragma pack(push, 1)
// "Playing": the flag at block offset 23, as a Boolean member message carries it.
struct BITMAP_PlayingBlock {
  OBJSYS_MethodBlock Header;
  uint8_t Playing;
};
// "StartTime": a pad byte, then the start time at block offset 24.
struct BITMAP_StartTimeBlock {
  OBJSYS_MethodBlock Header;
  uint8_t Pad;
  uint64_t StartTime;
};
#pragma pack(pop)
static_assert(sizeof(BITMAP_PlayingBlock) == OBJSYS_BlockHeaderSize + 1);
static_assert(offsetof(BITMAP_PlayingBlock, Playing) == 23);
static_assert(sizeof(BITMAP_StartTimeBlock) == OBJSYS_BlockHeaderSize + 9);
static_assert(offsetof(BITMAP_StartTimeBlock, StartTime) == 24);

void BITMAP_Restart(OBJSYS_ObjectRecord *object) { SRV_GetTimeStamp(&BITMAP_Block(object)->StartTime); }

void BITMAP_SendStartTime(OBJSYS_ObjectRecord *object) {
  BITMAP_StartTimeBlock message{};
  OBJSYS_InitBlock(&message.Header, "StartTime", sizeof(message), 0, 0, OBJSYS_LevelSystem);
  message.StartTime = BITMAP_Block(object)->StartTime;
  SRV_CallClientMethod(object, &message.Header);
}

// A script or compiled setter of Playing restarts the playback clock, and a playing bitmap tells
// its clients when. The member message "Playing" does not come here.
void BITMAP_Assigned(OBJSYS_ObjectRecord *object, uint32_t member) {
  if (member != Bitmap_Member_Playing) return;
  BITMAP_Restart(object);
  if (BITMAP_Block(object)->Playing) BITMAP_SendStartTime(object);
}

}  // namespace

// The clock starts before the start-up script, which applies the default of Playing through its
// setter (and so starts it again).
const SRV_MemberHooks BitmapServerClass_Hooks = {nullptr, nullptr, BITMAP_Assigned, BITMAP_Restart, nullptr};

SRV_HANDLER(BitmapServerClass_Play) {
  SRV_RUN_ON_FRAME_THREAD(BitmapServerClass_Play, object, source, classRecord, block);
  BITMAP_Restart(object);
  BITMAP_Block(object)->Playing = 1;
  BITMAP_PlayingBlock playing{};
  OBJSYS_InitBlock(&playing.Header, "Playing", sizeof(playing), 0, 0, OBJSYS_LevelSystem);
  playing.Playing = 1;
  SRV_CallClientMethod(object, &playing.Header);
  BITMAP_SendStartTime(object);
  return 1;
}
