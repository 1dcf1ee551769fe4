// PrsServerClass: the placement matrix and the parent-space text with their data methods, member messages and notify lists; position, rotation and scaling kept by the server alone, each of whose setters rebuilds the matrix at once and sends it to every client from the frame thread; the matrix's answer to GetTMatrix.
#include "modules/vr/classes/prs/srv/srv.h"

#include <cmath>
#include <cstring>

#include "kernel/error/error.h"
#include "modules/math/transform.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/vr/server/frame.h"
#include "modules/vr/server/server.h"

SRV_DEFINE_SERVER_CLASS_WITH_HOOKS(Prs, PRS_MEMBERS, &PrsServerClass_Hooks)

namespace {

PrsInterfaceData *PRS_Block(OBJSYS_ObjectRecord *object) {
  return SRV_BlockAs<PrsInterfaceData>(object, &PrsServerClass_Table);
}
PrsOwnData *PRS_Own(OBJSYS_ObjectRecord *object) { return (PrsOwnData *)SRV_OwnData(object, &PrsServerClass_Table); }

#pragma pack(push, 1)
// The "TMatrix" member message: a pad byte, then the 16 floats at block offset 24.
struct PRS_MatrixBlock {
  OBJSYS_MethodBlock Header;
  uint8_t Pad;
  float TMatrix[16];
};
#pragma pack(pop)
static_assert(sizeof(PRS_MatrixBlock) == OBJSYS_BlockHeaderSize + 65);
static_assert(offsetof(PRS_MatrixBlock, TMatrix) == 24);

// TMatrix = T * R * S from the stored values (a point is scaled, then rotated, then moved).
void PRS_Rebuild(OBJSYS_ObjectRecord *object) {
  const PrsOwnData *own = PRS_Own(object);
  float *m = PRS_Block(object)->TMatrix;
  MTH_Identity4f(m);
  MTH_Translate4f(m, own->Position[0], own->Position[1], own->Position[2]);
  MTH_Rotate4fAngle(m, own->Rotation[0], own->Rotation[1], own->Rotation[2], own->Rotation[3]);
  MTH_Scale4f(m, own->Scaling[0], own->Scaling[1], own->Scaling[2]);
}

// The matrix as a "TMatrix" member message to every client, on this machine and on others; the
// notify list is not run.
void PRS_SendMatrix(OBJSYS_ObjectRecord *object) {
  PRS_MatrixBlock message{};
  OBJSYS_InitBlock(&message.Header, "TMatrix", sizeof(message), 0, 0, OBJSYS_LevelSystem);
  std::memcpy(message.TMatrix, PRS_Block(object)->TMatrix, sizeof(message.TMatrix));
  SRV_CallClientMethod(object, &message.Header);
}

// The stored position becomes the matrix's translation, elements 3, 7 and 11.
void PRS_TakePosition(OBJSYS_ObjectRecord *object) {
  const float *m = PRS_Block(object)->TMatrix;
  PrsOwnData *own = PRS_Own(object);
  own->Position[0] = m[3];
  own->Position[1] = m[7];
  own->Position[2] = m[11];
}

// A matrix given whole: the position is its translation; when its upper 3x3 part is a rotation
// times a positive scaling (within the tolerance), the rotation and the scaling are taken from it
// too, so that a later setter of one part keeps the other two. Otherwise they stay as they were.
void PRS_Adopt(OBJSYS_ObjectRecord *object) {
  PRS_TakePosition(object);
  const float *m = PRS_Block(object)->TMatrix;
  PrsOwnData *own = PRS_Own(object);
  double r[3][3], scale[3];
  for (int column = 0; column < 3; column++) {
    double length = 0.0;
    for (int row = 0; row < 3; row++) length += double(m[row * 4 + column]) * m[row * 4 + column];
    length = std::sqrt(length);
    if (!(length > 1e-12) || !std::isfinite(length)) return;
    scale[column] = length;
    for (int row = 0; row < 3; row++) r[row][column] = m[row * 4 + column] / length;
  }
  // The columns are orthonormal (R^T R = I) and right-handed (det R = 1).
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++) {
      const double dot = r[0][a] * r[0][b] + r[1][a] * r[1][b] + r[2][a] * r[2][b];
      if (std::fabs(dot - (a == b ? 1.0 : 0.0)) > PRS_DecomposeTolerance) return;
    }
  const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                     r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                     r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
  if (std::fabs(det - 1.0) > PRS_DecomposeTolerance) return;
  // The rotation's quaternion (w, x, y, z), taken from the largest of its four diagonal sums.
  double q[4];
  const double trace = r[0][0] + r[1][1] + r[2][2];
  if (trace >= r[0][0] && trace >= r[1][1] && trace >= r[2][2]) {
    const double s = 2.0 * std::sqrt(std::fmax(0.0, 1.0 + trace));
    q[0] = 0.25 * s;
    q[1] = (r[2][1] - r[1][2]) / s;
    q[2] = (r[0][2] - r[2][0]) / s;
    q[3] = (r[1][0] - r[0][1]) / s;
  } else if (r[0][0] >= r[1][1] && r[0][0] >= r[2][2]) {
    const double s = 2.0 * std::sqrt(std::fmax(0.0, 1.0 + r[0][0] - r[1][1] - r[2][2]));
    q[0] = (r[2][1] - r[1][2]) / s;
    q[1] = 0.25 * s;
    q[2] = (r[0][1] + r[1][0]) / s;
    q[3] = (r[0][2] + r[2][0]) / s;
  } else if (r[1][1] >= r[2][2]) {
    const double s = 2.0 * std::sqrt(std::fmax(0.0, 1.0 + r[1][1] - r[0][0] - r[2][2]));
    q[0] = (r[0][2] - r[2][0]) / s;
    q[1] = (r[0][1] + r[1][0]) / s;
    q[2] = 0.25 * s;
    q[3] = (r[1][2] + r[2][1]) / s;
  } else {
    const double s = 2.0 * std::sqrt(std::fmax(0.0, 1.0 + r[2][2] - r[0][0] - r[1][1]));
    q[0] = (r[1][0] - r[0][1]) / s;
    q[1] = (r[0][2] + r[2][0]) / s;
    q[2] = (r[1][2] + r[2][1]) / s;
    q[3] = 0.25 * s;
  }
  const double sine = std::sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  const double angle = 2.0 * std::atan2(sine, q[0]);
  for (int i = 0; i < 3; i++) own->Scaling[i] = (float)scale[i];
  // No rotation: the stored axis stays, with the angle 0.
  if (sine < 1e-7) {
    own->Rotation[0] = 0.0f;
    return;
  }
  own->Rotation[0] = (float)angle;
  for (int i = 0; i < 3; i++) own->Rotation[i + 1] = (float)(q[i + 1] / sine);
}

// The position read is the matrix's translation, whatever set the matrix last.
void PRS_Reading(OBJSYS_ObjectRecord *object, uint32_t member) {
  if (member == Prs_Member_Position) PRS_TakePosition(object);
}

void PRS_Changed(OBJSYS_ObjectRecord *object, uint32_t member) {
  switch (member) {
    case Prs_Member_Position:
    case Prs_Member_Rotation:
    case Prs_Member_Scaling:
      PRS_Rebuild(object);
      break;
    case Prs_Member_TMatrix:
      PRS_Adopt(object);
      break;
    default:
      break;
  }
}

// A rebuilt matrix goes to the clients from the frame thread.
void PRS_Published(OBJSYS_ObjectRecord *object, uint32_t member) {
  if (member == Prs_Member_Position || member == Prs_Member_Rotation || member == Prs_Member_Scaling)
    PRS_SendMatrix(object);
}

}  // namespace

const SRV_MemberHooks PrsServerClass_Hooks = {PRS_Reading, PRS_Changed, nullptr, nullptr, nullptr, PRS_Published};

// "GetTMatrix": the caller gets a block of that name with the matrix after a pad byte, the
// request's synchronous-call id and the answer bit, sent asynchronously. A synchronous request
// takes it as its answer; an asynchronous one (id 0) from another machine or the pipe gets it all
// the same, through its link. An asynchronous caller on this machine has no call that could take
// an answer, and is sent none. The request is marked asynchronous, so that no automatic
// acknowledge follows; one that arrives on another thread is answered from the frame thread at
// the next frame.
SRV_HANDLER(PrsServerClass_AnswerTMatrix) {
  const bool waiting = !(block->flags & OBJSYS_BlockAsync) || block->syncId != 0;
  block->flags |= OBJSYS_BlockAsync;
  SRV_RUN_ON_FRAME_THREAD(PrsServerClass_AnswerTMatrix, object, source, classRecord, block);
  (void)classRecord;
  if (!source || !OBJSYS_IsObjectIdValid(*source)) return 1;
  if (!waiting && OBJSYS_IsObjectIdLocal(*source)) return 1;
  PRS_MatrixBlock answer{};
  OBJSYS_InitBlock(&answer.Header, "GetTMatrix", sizeof(answer), 0, 1, OBJSYS_LevelSystem);
  answer.Header.syncId = block->syncId;
  std::memcpy(answer.TMatrix, PRS_Block(object)->TMatrix, sizeof(answer.TMatrix));
  OBJSYS_ObjectIdClass from = OBJSYS_MakeLocalObjectId(object->handle), to = *source;
  if (OBJSYS_CallMethodAsyncId(&to, &from, &answer.Header)) return 1;
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "PrsServerClass_GetTMatrix", ERR_Error, ERR_Administrator,
                        "PrsServerClass_GetTMatrix, Failed to call response method.\n");
  return 0;
}
