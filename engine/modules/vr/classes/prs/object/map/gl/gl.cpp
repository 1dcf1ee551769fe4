// The GL client of a map stage: Startup and Cleanup with its display list, the list compiled from the pass's state, and
// the depth flags' setter.
#include "modules/vr/classes/prs/object/map/gl/gl.h"

#include <GL/gl.h>

#include "modules/glclient/framework.h"
#include "modules/glclient/levels.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/opengl/opengl.h"

namespace {

MapStageGlClientClass_Record *MAPSTAGE_Record(OBJSYS_ObjectRecord *stage) {
  return (MapStageGlClientClass_Record *)stage;
}

uint32_t MAPSTAGE_Compile(OBJSYS_ObjectRecord *stage) {
  const MapStageGlClientClass_Record *record = MAPSTAGE_Record(stage);
  const MapStageInterfaceData *data = GLCLN_Block<MapStageInterfaceData>(stage, MapStageGlLevel);
  if (!record->DisplayList || !data) return 1;
  glNewList(record->DisplayList, GL_COMPILE);
  GFX_ErrorReport("MAPSTAGE_ReCompile:glNewList");
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, data->Ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, data->Diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, data->Specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, data->Emission);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, data->Shininess);
  glColor4fv(data->Diffuse);
  if (record->ZRead)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  // How the pass meets what is drawn: 0 replaces, 1 multiplies doubled, 2 blends by alpha, 3 adds,
  // 4 keeps the fragments of alpha 1 alone; any other value leaves the state as it is.
  static const struct {
    GLenum source, destination;
  } factors[4] = {{0, 0}, {GL_DST_COLOR, GL_SRC_COLOR}, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {GL_ONE, GL_ONE}};
  const uint32_t operation = data->Operation;
  if (operation >= 1 && operation <= 3) {
    glEnable(GL_BLEND);
    glBlendFunc(factors[operation].source, factors[operation].destination);
    glDepthMask(record->ZWrite ? GL_TRUE : GL_FALSE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
  } else if (operation == 0 || operation == 4) {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    if (operation == 0) {
      glDisable(GL_ALPHA_TEST);
    } else {
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_EQUAL, 1.0f);
    }
  }
  glEndList();
  return 1;
}

}  // namespace

uint32_t MAPSTAGE_ReCompile(uint32_t handle) {
  if (OBJSYS_ObjectRecord *stage = GLCLN_ObjectOfClass(handle, "MapStageGlClientClass")) MAPSTAGE_Compile(stage);
  return 1;
}

uint32_t MapStageGlClientClass_SetZWrite(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                         void *value) {
  if (!ISP_SetBoolean(call, context, depth, value)) return 0;
  OBJSYS_ObjectRecord *stage = context ? GLCLN_ObjectOfClass(context->handle, "MapStageGlClientClass") : nullptr;
  if (!stage) return 1;
  return GLCLN_RunOnFrameThread(stage, MAPSTAGE_Compile, "MapStageGlClientClass_SetZWrite");
}

// The list's name is there from the start; the first full update compiles it.
CLN_LEVEL_HANDLER(MapStageGlClientClass_Startup) {
  MapStageGlClientClass_Record *record = MAPSTAGE_Record(object);
  record->DisplayList = 0;
  record->ZWrite = record->ZRead = 1;
  const uint32_t started = GLCLN_StartupChain(&MapStageGlLevel, nullptr, nullptr, object, source, classRecord, block);
  if (!started) return 0;
  record->DisplayList = glGenLists(1);
  GFX_ErrorReport("MapStageGlClientClass_Startup");
  return 1;
}

CLN_LEVEL_HANDLER(MapStageGlClientClass_Cleanup) {
  GLCLN_CleanupChain(nullptr, true, object, source, classRecord, block);
  MapStageGlClientClass_Record *record = MAPSTAGE_Record(object);
  if (record->DisplayList) glDeleteLists(record->DisplayList, 1);
  record->DisplayList = 0;
  GFX_ErrorReport("MapStageGlClientClass_Cleanup");
  return 1;
}

// A map stage's children are its links: adding or removing one only passes the call on.
CLN_LEVEL_HANDLER(MapStageGlClientClass_AddObject) {
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}
CLN_LEVEL_HANDLER(MapStageGlClientClass_DelObject) {
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}
