// The GL client of a Bernstein surface: Startup with its attribute "Surface" and Cleanup with its control vertices, the
// attribute's checked setter, and the texture evaluator of the patch.
#include "modules/vr/classes/prs/object/brnstein/gl/gl.h"

#include <GL/gl.h>

#include <mutex>
#include <string>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/glclient/levels.h"
#include "modules/isp/intrface/intrface.h"

namespace {

constexpr uint32_t BERNSTEIN_VertexBytes = 3 * sizeof(float);

BernsteinGlClientClass_Record *BERNSTEIN_Record(void *object) { return (BernsteinGlClientClass_Record *)object; }

// Held while a matrix is swapped in or out: scripts may set "Surface" on any thread.
std::mutex &BERNSTEIN_MatrixLock() {
  static std::mutex lock;
  return lock;
}

// The matrix in place of the held one, which is freed.
void BERNSTEIN_Swap(BernsteinGlClientClass_Record *record, float *vertices, uint32_t rows, uint32_t columns) {
  float *old = nullptr;
  {
    std::lock_guard<std::mutex> hold(BERNSTEIN_MatrixLock());
    old = record->ControlVertices;
    record->ControlVertices = vertices;
    record->Rows = rows;
    record->Columns = columns;
  }
  if (old) MEM_FreeMem(&old);
}

// "SetBernsteinSurface" and the reason. 0.
uint32_t BERNSTEIN_Refuse(const char *reason) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_SetBernsteinSurface", ERR_Error, ERR_User,
                        (std::string("SetBernsteinSurface") + reason).c_str());
  return 0;
}

bool BERNSTEIN_IsList(const ISP_Expression *e) { return !ISP_IsBuiltIn(e) && ISP_HasHeadId(e, ISP_IdList); }

uint32_t BERNSTEIN_Count(const ISP_Expression *list) {
  uint32_t count = 0;
  for (const ISP_Expression *e = list->Args; e; e = e->Next) count++;
  return count;
}

bool BERNSTEIN_IsInteger(const ISP_Expression *e) {
  return !ISP_IsBuiltIn(e) && !e->Args && ISP_HasHeadId(e, ISP_IdInteger);
}

// A number as a float: a Real rounded, an Integer converted, a Rational as numerator over its
// denominator, both signed. 0 after the report of anything else.
uint32_t BERNSTEIN_Number(const ISP_Expression *e, float *out) {
  if (BERNSTEIN_IsInteger(e)) {
    *out = (float)ISP_GetInteger(e);
    return 1;
  }
  if (!ISP_IsBuiltIn(e) && !e->Args && ISP_HasHeadId(e, ISP_IdReal)) {
    *out = (float)ISP_GetReal(e);
    return 1;
  }
  if (!ISP_IsBuiltIn(e) && ISP_HasHeadId(e, ISP_IdRational)) {
    const ISP_Expression *numerator = e->Args, *denominator = numerator ? numerator->Next : nullptr;
    if (!numerator || !denominator || !BERNSTEIN_IsInteger(numerator) || !BERNSTEIN_IsInteger(denominator))
      return BERNSTEIN_Refuse(", Integer expected.\n");
    *out = (float)ISP_GetInteger(numerator) / (float)ISP_GetInteger(denominator);
    return 1;
  }
  return BERNSTEIN_Refuse(", Real expected.\n");
}

// The vertex's x, y and z into out; numbers after the third are not looked at.
uint32_t BERNSTEIN_Vertex(const ISP_Expression *vertex, float *out) {
  if (!BERNSTEIN_IsList(vertex)) return BERNSTEIN_Refuse(", List expected.\n");
  const ISP_Expression *number = vertex->Args;
  for (uint32_t i = 0; i < 3; i++, number = number->Next) {
    if (!number) return BERNSTEIN_Refuse(", Expecting vector elements.\n");
    if (!BERNSTEIN_Number(number, &out[i])) return 0;
  }
  return 1;
}

// The rows' vertices in order into a block of rows x columns vertices. Null after the report.
float *BERNSTEIN_Convert(const ISP_Expression *matrix, uint32_t rows, uint32_t columns) {
  const uint64_t bytes = (uint64_t)rows * columns * BERNSTEIN_VertexBytes;
  float *block = bytes <= 0xFFFFFFFFu ? (float *)MEM_GetMem((uint32_t)bytes) : nullptr;
  if (!block) {
    BERNSTEIN_Refuse(", Insufficient memory for the control vertices.\n");
    return nullptr;
  }
  float *at = block;
  for (const ISP_Expression *row = matrix->Args; row; row = row->Next)
    for (const ISP_Expression *vertex = row->Args; vertex; vertex = vertex->Next, at += 3)
      if (!BERNSTEIN_Vertex(vertex, at)) {
        MEM_FreeMem(&block);
        return nullptr;
      }
  return block;
}

void BERNSTEIN_Prepare(OBJSYS_ObjectRecord *bernstein) {
  BernsteinGlClientClass_Record *record = BERNSTEIN_Record(bernstein);
  record->ControlVertices = nullptr;
  record->Rows = record->Columns = 0;
}

// Binding the attribute sets it at once from its default, in the object's context.
void BERNSTEIN_Started(OBJSYS_ObjectRecord *bernstein) {
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(bernstein->handle);
  ISP_DefStrInterface(&self, "Surface", bernstein, "BernsteinSurface[]", BERNSTEIN_GetSurface, ISP_SetBernsteinSurface,
                      nullptr, nullptr, nullptr);
}

void BERNSTEIN_Release(OBJSYS_ObjectRecord *bernstein) { BERNSTEIN_Swap(BERNSTEIN_Record(bernstein), nullptr, 0, 0); }

}  // namespace

uint32_t BERNSTEIN_GetSurface(ISP_Expression *, OBJSYS_ObjectIdClass *, uint32_t, void *) { return 1; }

uint32_t BERNSTEIN_WrongArgument() {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, __func__, ERR_Error, ERR_User,
                        "BernsteinSurface, A matrix of control vertices exected as argument.\n");
  return 0;
}

uint32_t ISP_SetBernsteinSurface(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *object) {
  ISP_Expression *value = call->Args;
  if (!value) return ISP_SetterArguments("SetBernsteinSurface");
  if (!BERNSTEIN_IsList(value)) return BERNSTEIN_Refuse(", List expected.\n");
  BernsteinGlClientClass_Record *record = BERNSTEIN_Record(object);
  if (!value->Args) {
    BERNSTEIN_Swap(record, nullptr, 0, 0);
    return 1;
  }
  // A matrix: rows of the first row's length, which is not 0.
  const ISP_Expression *matrix = value->Args;
  if (!BERNSTEIN_IsList(matrix) || !matrix->Args || !BERNSTEIN_IsList(matrix->Args)) return BERNSTEIN_WrongArgument();
  const uint32_t columns = BERNSTEIN_Count(matrix->Args);
  uint32_t rows = 0;
  for (const ISP_Expression *row = matrix->Args; row; row = row->Next, rows++)
    if (!BERNSTEIN_IsList(row) || BERNSTEIN_Count(row) != columns) return BERNSTEIN_WrongArgument();
  if (columns == 0) return BERNSTEIN_WrongArgument();
  float *vertices = BERNSTEIN_Convert(matrix, rows, columns);
  if (!vertices) return 0;
  BERNSTEIN_Swap(record, vertices, rows, columns);
  ISP_SetterResult(call, value);
  return 1;
}

uint32_t BERNSTEIN_SetTextureEval(uint32_t maps) {
  if (maps == 0) {
    glDisable(GL_MAP2_TEXTURE_COORD_2);
    return 1;
  }
  if (maps == 1) {
    static const GLfloat corners[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    glEnable(GL_MAP2_TEXTURE_COORD_2);
    glMap2f(GL_MAP2_TEXTURE_COORD_2, 0.0f, 1.0f, 2, 2, 0.0f, 1.0f, 4, 2, corners);
    return 1;
  }
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, __func__, ERR_Error, ERR_User,
                        "BERNSTEIN_SetTextureEval, Only one texture map supported for bivariate bernstein "
                        "polynomial surfaces supported yet.\n");
  return 0;
}

CLN_LEVEL_HANDLER(BernsteinGlClientClass_Startup) {
  return GLCLN_StartupChain(&BernsteinGlLevel, BERNSTEIN_Prepare, BERNSTEIN_Started, object, source, classRecord,
                            block);
}

// The class's control vertices are its own: they go here, the private copy of the block with
// ClientClass's Cleanup at the end of the chain.
CLN_LEVEL_HANDLER(BernsteinGlClientClass_Cleanup) {
  return GLCLN_CleanupChain(BERNSTEIN_Release, false, object, source, classRecord, block);
}
