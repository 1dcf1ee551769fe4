// The GL client of a bitmap: Startup and Cleanup with its texture, the file opened through the image readers, the frame chosen by time and uploaded, the compression measured, the queue of first loads, the hooks of its members and "StartTime".
#include "modules/vr/classes/prs/object/map/bitmap/gl/gl.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/glclient/framework.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/math/scalar.h"
#include "modules/objsys/base/object.h"
#include "modules/opengl/opengl.h"
#include "modules/vr/server/frame.h"

namespace {

BitmapGlClientClass_Record *BITMAP_Record(OBJSYS_ObjectRecord *bitmap) { return (BitmapGlClientClass_Record *)bitmap; }

// Null is possible here, and each caller tests for it before reading a member.
const BitmapInterfaceData *BITMAP_Data(OBJSYS_ObjectRecord *bitmap) {
  return GLCLN_Block<BitmapInterfaceData>(bitmap, BitmapGlLevel);
}

OBJSYS_ObjectRecord *BITMAP_OfHandle(uint32_t handle) { return GLCLN_ObjectOfClass(handle, "BitmapGlClientClass"); }

// The reader's image is its own: it goes with the reader.
void BITMAP_CloseVideo(BitmapGlClientClass_Record *record) {
  // Close runs only on an open reader, and the record is marked closed afterwards. CurrentImage
  // points into the reader's memory, so it has to be dropped at the same time.
  if (record->Video.isOpen && record->Video.Close) record->Video.Close(&record->Video);
  VIDEO_SetClosed(&record->Video);
  record->CurrentImage = nullptr;
}

// The playback position in seconds: the time since the start time (a signed difference) plus
// "SeekTime", for a playing video of more than one frame; 0 otherwise.
double BITMAP_Position(const BitmapGlClientClass_Record *record, const BitmapInterfaceData *data) {
  // A still picture is therefore at position 0 whatever SeekTime says, which selects frame 0 at
  // every call.
  if (record->Video.frameCount <= 1 || !data->Playing) return 0.0;
  uint64_t now = 0;
  CLN_GetTimeStamp(&now);
  // The unsigned difference is read as signed, so a start time slightly ahead of the client's
  // clock gives a small negative time, not a huge one: now 1500000 and start 2000000 give -500000,
  // or -0.5 s.
  const int64_t elapsed = (int64_t)(now - data->StartTime);
  return (double)elapsed * 0.000001 + (double)data->SeekTime;
}

// How an image is handed to OpenGL: its pixel type and format, and the internal format. The bits
// and the layout must agree (three bytes for "RGB", four or two for "RGBA"), or OpenGL would read
// past the reader's pixels. 0 for an image that cannot be uploaded.
struct BITMAP_Upload {
  GLenum Type, Format, Internal;
};
// Fills upload and returns true only for the three pairs of bits and layout below; on false the
// caller must not use upload.
bool BITMAP_UploadOf(const VIDEO_Image *image, bool compress, BITMAP_Upload *upload) {
  const bool rgb = VIDEO_IsText(image->layout, VIDEO_LayoutRGB), rgba = VIDEO_IsText(image->layout, VIDEO_LayoutRGBA);
  if (VIDEO_IsText(image->bits, VIDEO_Bits888) && rgb) {
    upload->Type = GL_UNSIGNED_BYTE;
  } else if (VIDEO_IsText(image->bits, VIDEO_Bits8888) && rgba) {
    upload->Type = GL_UNSIGNED_BYTE;
  } else if (VIDEO_IsText(image->bits, VIDEO_Bits5551) && rgba) {
    upload->Type = GL_UNSIGNED_SHORT_5_5_5_1;
  } else {
    return false;
  }
  upload->Format = rgb ? GL_RGB : GL_RGBA;
  // The internal format depends on the layout alone, so an uncompressed 5551 picture is also
  // stored as GL_RGBA8. The compressed names are generic ones: the driver picks the actual format,
  // which is why the result has to be measured later.
  if (rgb)
    upload->Internal = compress ? GL_COMPRESSED_RGB_ARB : GL_RGB8;
  else
    upload->Internal = compress ? GL_COMPRESSED_RGBA_ARB : GL_RGBA8;
  return true;
}

uint32_t BITMAP_Open(OBJSYS_ObjectRecord *bitmap) { return BITMAP_UpdateFile(bitmap); }

// Shared by both repeat hooks: wrap names the texture axis and member the switch that rules it.
// The wrap mode belongs to the texture object, so the texture must be bound first, and it stays
// bound on return.
uint32_t BITMAP_WrapUpdate(uint32_t handle, GLenum wrap, uint8_t BitmapInterfaceData::*member) {
  OBJSYS_ObjectRecord *bitmap = BITMAP_OfHandle(handle);
  const BitmapInterfaceData *data = bitmap ? BITMAP_Data(bitmap) : nullptr;
  if (!data) return 1;
  glBindTexture(GL_TEXTURE_2D, BITMAP_Record(bitmap)->Texture);
  glTexParameteri(GL_TEXTURE_2D, wrap, data->*member ? GL_REPEAT : GL_CLAMP);
  return 1;
}

// Start-up before the parent classes: the texture, repeating both ways; nothing open, no frame.
void BITMAP_Prepare(OBJSYS_ObjectRecord *bitmap) {
  BitmapGlClientClass_Record *record = BITMAP_Record(bitmap);
  std::memset(&record->Video, 0, sizeof(record->Video));
  VIDEO_SetClosed(&record->Video);
  record->File = nullptr;
  record->CurrentImage = nullptr;
  record->Width = record->Height = 0;
  // With no frame recorded, the first SetCurrentImage cannot take its shortcut and has to upload.
  record->CurrentFrame = BITMAP_NoFrame;
  record->Ratio[0] = 0;
  record->Ratio[1] = 1;
  record->Texture = 0;
  glGenTextures(1, &record->Texture);
  glBindTexture(GL_TEXTURE_2D, record->Texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// After the start-up script: the module's texture settings win; the first load is queued.
void BITMAP_Started(OBJSYS_ObjectRecord *bitmap) {
  BitmapGlClientClass_Record *record = BITMAP_Record(bitmap);
  record->TriLinear = GLCLN_TextureTriLinear;
  record->Compress = GLCLN_TextureCompress;
  // The file is not read here; BITMAP_LoadPendingTextures does the first upload later, looking the
  // bitmap up again by this handle.
  BITMAP_PendingList.Append(bitmap->handle);
}

// Serves both Cleanup and a refused Startup. Each resource is cleared once released, so a second
// call finds nothing left to free.
uint32_t BITMAP_Leave(OBJSYS_ObjectRecord *bitmap) {
  BitmapGlClientClass_Record *record = BITMAP_Record(bitmap);
  if (record->Texture) glDeleteTextures(1, &record->Texture);
  record->Texture = 0;
  BITMAP_CloseVideo(record);
  // The bitmap may go before its first load, so its handle must leave the queue too.
  BITMAP_PendingList.DeleteElement(bitmap->handle);
  if (record->File) MEM_FreeMem(&record->File);
  record->File = nullptr;
  record->CurrentFrame = BITMAP_NoFrame;
  return 1;
}

void BITMAP_LeaveVoid(OBJSYS_ObjectRecord *bitmap) { BITMAP_Leave(bitmap); }

#pragma pack(push, 1)
// "StartTime": a pad byte, then the start time in microseconds.
struct BITMAP_StartTimePayload {
  uint8_t Pad;
  uint64_t StartTime;
};
#pragma pack(pop)
static_assert(sizeof(BITMAP_StartTimePayload) == 9);

}  // namespace

uint32_t BITMAP_FrameIndex(double position, uint32_t fps, uint32_t count, bool looping) {
  // The comparison of position with itself fails only for NaN, which must not reach the
  // conversions to an integer below.
  if (count == 0 || fps == 0 || !(position == position)) return 0;
  const double frames = position * (double)fps;
  if (looping) {
    double remainder = std::fmod(frames, (double)count);
    if (!(remainder == remainder)) return 0;  // an infinite position
    // std::fmod keeps the sign of its first operand. At 30 fps, -0.5 s is -15 frames, and in a
    // video of 100 frames this becomes 85.
    if (remainder < 0.0) remainder += (double)count;
    const uint32_t index = (uint32_t)remainder;
    // Adding the count to a tiny negative remainder can round to the count itself, one past the
    // last frame.
    return index < count ? index : count - 1;
  }
  // The range is tested before the conversion, as converting an out-of-range double is undefined.
  // With 50 frames at 30 fps, 2.5 s is frame 75 and gives 49, where looping gives 25. A value
  // between -1 and 0 truncates to frame 0.
  if (frames <= -1.0 || frames >= (double)count) return count - 1;
  return (uint32_t)frames;
}

// The path from time to texture: position, frame index, reader's image, upload. Each failing
// return comes before CurrentFrame is changed, so the next call tries again, and GL_TEXTURE_2D is
// not enabled for it.
uint32_t SetCurrentImage(OBJSYS_ObjectRecord *bitmap) {
  BitmapGlClientClass_Record *record = BITMAP_Record(bitmap);
  const BitmapInterfaceData *data = BITMAP_Data(bitmap);
  if (!data) return 0;
  const uint32_t index = BITMAP_FrameIndex(BITMAP_Position(record, data), record->Video.framesPerSecond,
                                           record->Video.frameCount, data->Looping != 0);
  // This test comes before the one for an open reader because a still picture's reader is closed
  // after its upload; its texture must go on being used without it.
  if (index == record->CurrentFrame) {
    glBindTexture(GL_TEXTURE_2D, record->Texture);
    glEnable(GL_TEXTURE_2D);
    return 1;
  }
  if (!record->Video.isOpen || record->Video.frameCount == 0) {
    record->CurrentImage = nullptr;
    return 0;
  }
  VIDEO_Image *image = record->Video.GetImage(&record->Video, index);
  record->CurrentImage = image;
  if (!image || !image->pixels || image->width == 0 || image->height == 0) return 0;
  const bool still = record->Video.frameCount <= 1;
  BITMAP_Upload upload;
  // Only a still picture asks for compression; the frames of a sequence are uploaded uncompressed
  // even when Compress is set.
  if (!BITMAP_UploadOf(image, record->Compress && still, &upload)) return 0;
  glBindTexture(GL_TEXTURE_2D, record->Texture);
  record->CurrentFrame = index;
  // The size is copied because image belongs to the reader, which is closed below for a still
  // picture. BITMAP_GetImageSize answers from these copies.
  record->Width = image->width;
  record->Height = image->height;
  // The reader's rows follow one another without padding.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // With an alignment of 4, OpenGL would skip to the next multiple of 4 after each row: a 5 pixel
  // wide RGB row has 15 bytes but would be read as 16, slanting the picture and running past its
  // end.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (still) {
    // GLU scales the picture to sizes OpenGL accepts and builds every mipmap level, which the
    // mipmap filters below need.
    gluBuild2DMipmaps(GL_TEXTURE_2D, (GLint)upload.Internal, (GLint)image->width, (GLint)image->height, upload.Format,
                      upload.Type, image->pixels);
    // A still picture is read once.
    BITMAP_CloseVideo(record);
    // TriLinear is read only here, so changing it has no effect on a still picture until it is
    // uploaded again.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    record->TriLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, (GLint)upload.Internal, (GLsizei)image->width, (GLsizei)image->height, 0,
                 upload.Format, upload.Type, image->pixels);
    // Only level 0 is filled for a sequence. A mipmap filter, which is OpenGL's default, would
    // make the texture incomplete and leave surfaces untextured.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  // The alignment is global OpenGL state, so other uploads get back the value they had.
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  if (record->Compress) BITMAP_MeasureCompression(bitmap, upload.Format);
  GFX_ErrorReport("SetCurrentImage");
  glEnable(GL_TEXTURE_2D);
  return 1;
}

// Works on whatever texture is bound, so it must follow the upload directly. For example, a 4x4
// RGB texture has levels of 48, 12 and 3 bytes, 63 in all; if each is stored in 8 bytes, the ratio
// is 24/63, reduced to 8/21.
void BITMAP_MeasureCompression(OBJSYS_ObjectRecord *bitmap, uint32_t format) {
  BitmapGlClientClass_Record *record = BITMAP_Record(bitmap);
  const uint64_t texelBytes = format == GL_RGB ? 3 : 4;
  uint64_t compressed = 0, uncompressed = 0;
  // A texture of at most 2^31 texels a side has at most 32 levels.
  for (GLint level = 0; level < 32; level++) {
    GLint width = 0, height = 0, border = 0, isCompressed = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    // A level that does not exist reports size 0. This ends the loop after level 0 for a frame of
    // a sequence.
    if (width <= 0 || height <= 0) break;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_BORDER, &border);
    // The reported width and height include the border on both sides.
    const uint64_t w = (uint64_t)(width - 2 * border), h = (uint64_t)(height - 2 * border);
    const uint64_t bytes = w * h * texelBytes;
    uncompressed += bytes;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_ARB, &isCompressed);
    if (isCompressed) {
      GLint size = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
      compressed += (uint64_t)(size > 0 ? size : 0);
    } else {
      compressed += bytes;
    }
    if (width == 1 && height == 1) break;
  }
  // The totals of a texture too large for the fraction's 32 bits are scaled down together.
  while (uncompressed > INT32_MAX || compressed > INT32_MAX) {
    // Halving both keeps their proportion: 2^30 over 2^32 becomes 2^28 over 2^30 after two rounds,
    // still 1/4.
    uncompressed >>= 1;
    compressed >>= 1;
  }
  MTH_Fraction ratio{(int32_t)compressed, (int32_t)uncompressed};
  // No level was found, so the ratio is taken as 1 and a zero denominator never reaches the
  // reduction.
  if (ratio.denominator == 0) ratio = {1, 1};
  MTH_CancelDownv(&ratio);
  record->Ratio[0] = ratio.numerator;
  record->Ratio[1] = ratio.denominator;
}

// Only opens the reader; the pixels are fetched by the next SetCurrentImage. The old reader is
// closed first because the new one is opened into the same Video field.
uint32_t BITMAP_UpdateFile(OBJSYS_ObjectRecord *bitmap) {
  BitmapGlClientClass_Record *record = BITMAP_Record(bitmap);
  BITMAP_CloseVideo(record);
  if (!record->File || !record->File[0]) return 1;
  if (!VIDEO_Open(record->File, &record->Video)) {
    // The path is joined as it stands with no separator added, so it must end in its own:
    // "Textures/" and "wall.bmp" give "Textures/wall.bmp".
    const std::string prefixed = std::string(BITMAP_TexturePath ? BITMAP_TexturePath : "") + record->File;
    if (!VIDEO_Open(prefixed.c_str(), &record->Video)) {
      VIDEO_SetClosed(&record->Video);
      ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, __func__, ERR_Error, ERR_User,
                            ("Failed to open video \"" + prefixed + "\".").c_str());
      return 0;
    }
  }
  const BitmapInterfaceData *data = BITMAP_Data(bitmap);
  // The member FPS replaces the rate the reader found in the file.
  record->Video.framesPerSecond = data ? data->FPS : 0;
  // The new file's first index is often the same as the old one's, so without this reset the old
  // picture would stay in the texture.
  record->CurrentFrame = BITMAP_NoFrame;
  return 1;
}

// The text must be stored first, since BITMAP_Open reads it from the record. If storing fails, the
// current video stays open.
uint32_t BitmapGlClientClass_SetFile(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                     void *value) {
  if (!ISP_SetDynString(call, context, depth, value)) return 0;
  OBJSYS_ObjectRecord *bitmap = context ? BITMAP_OfHandle(context->handle) : nullptr;
  if (!bitmap) return 1;
  return GLCLN_RunOnFrameThread(bitmap, BITMAP_Open, "BitmapGlClientClass_SetFile");
}

uint32_t BITMAP_GetImageSize(OBJSYS_ObjectRecord *bitmap, uint32_t *width, uint32_t *height) {
  const BitmapGlClientClass_Record *record = (const BitmapGlClientClass_Record *)bitmap;
  if (!record || record->CurrentFrame == BITMAP_NoFrame) return 0;
  if (width) *width = record->Width;
  if (height) *height = record->Height;
  return 1;
}

uint32_t BITMAP_LoadPendingTextures() {
  // With loading on demand the handles are simply dropped, and a bitmap loads when SetCurrentImage
  // is first called for it.
  if (!BITMAP_LoadOnDemand) {
    // A first load may start or remove bitmaps: the count is read again before every element.
    for (uint32_t i = 0; i < BITMAP_PendingList.Count; i++)
      if (OBJSYS_ObjectRecord *bitmap = BITMAP_OfHandle(BITMAP_PendingList.Data[i])) SetCurrentImage(bitmap);
  }
  GLCLN_ReleaseStaticList(&BITMAP_PendingList);
  return 1;
}

uint32_t BITMAP_RepeatUUpdate(uint32_t handle) {
  return BITMAP_WrapUpdate(handle, GL_TEXTURE_WRAP_S, &BitmapInterfaceData::RepeatU);
}
uint32_t BITMAP_RepeatVUpdate(uint32_t handle) {
  return BITMAP_WrapUpdate(handle, GL_TEXTURE_WRAP_T, &BitmapInterfaceData::RepeatV);
}

// SetCurrentImage takes the rate from the reader, so a change must be copied there. It applies to
// the whole elapsed time: at 2 s, going from 30 to 15 moves from frame 60 to 30.
uint32_t BITMAP_FPSUpdate(uint32_t handle) {
  OBJSYS_ObjectRecord *bitmap = BITMAP_OfHandle(handle);
  const BitmapInterfaceData *data = bitmap ? BITMAP_Data(bitmap) : nullptr;
  if (data) BITMAP_Record(bitmap)->Video.framesPerSecond = data->FPS;
  return 1;
}

// Runs just the hooks whose members have a copy outside the block. Playing, Looping, SeekTime and
// StartTime are read from the block at each SetCurrentImage.
uint32_t BITMAP_AllDataUpdate(uint32_t handle) {
  BITMAP_RepeatUUpdate(handle);
  BITMAP_RepeatVUpdate(handle);
  BITMAP_FPSUpdate(handle);
  return 1;
}

// Stores the server's new start time in the block; nothing is uploaded here, and the next
// SetCurrentImage picks its frame from it.
CLN_LEVEL_HANDLER(BitmapGlClientClass_StartTime) {
  SRV_RUN_ON_FRAME_THREAD(BitmapGlClientClass_StartTime, object, source, classRecord, block);
  if (!CLN_LevelMethodAccepted(&BitmapGlLevel, "StartTime", object, source, block,
                               (uint32_t)sizeof(BITMAP_StartTimePayload)))
    return 0;
  if (uint8_t *data = CLN_LevelStoreBlock(object, &BitmapGlLevel)) {
    BITMAP_StartTimePayload payload;
    // The time sits at an odd offset in the payload, so it is copied bytewise through a packed
    // struct instead of being read through a pointer.
    std::memcpy(&payload, OBJSYS_GetBlockPayload(block), sizeof(payload));
    std::memcpy(data + offsetof(BitmapInterfaceData, StartTime), &payload.StartTime, sizeof(payload.StartTime));
  }
  return 1;
}

// BITMAP_Prepare creates the texture before the script runs, and BITMAP_Started applies the
// texture settings and queues the load after it.
CLN_LEVEL_HANDLER(BitmapGlClientClass_Startup) {
  const uint32_t started =
      GLCLN_StartupChain(&BitmapGlLevel, BITMAP_Prepare, BITMAP_Started, object, source, classRecord, block);
  // Refused by a parent class: the texture goes again.
  if (!started) BITMAP_Leave(object);
  return started;
}

CLN_LEVEL_HANDLER(BitmapGlClientClass_Cleanup) {
  return GLCLN_CleanupChain(BITMAP_LeaveVoid, false, object, source, classRecord, block);
}
