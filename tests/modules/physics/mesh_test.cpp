// Physical meshes from files the tests write: those that load, those refused with their messages, scale and volume.
#include <cmath>

#include "modules/physics/mrmfile/mrmfile.h"
#include "physics_test.h"

namespace physics_test {
namespace {

// Writes physical mesh files, loads them into an object through the SetPhysicalMesh script call,
// and compares the object's record with the mesh that went into the file. The helpers turn the
// record's arrays back into the form of Mesh, so expected and held geometry compare directly.
// Messages are read from the shared capture, which has to be cleared before the call under test
// wherever the whole text is compared. The tests also preset fields of the record, so that a value
// left alone can be told from one written again.
class PhysicsMesh : public PhysicsTest {
 protected:
  // The object's vertices in engine units, and its faces as indices into its world vertices.
  static std::vector<std::array<float, 3>> Vertices(const PhysicsClass_Record *o, const float *array) {
    std::vector<std::array<float, 3>> v(o->VertexCount);
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (o->VertexCount) std::memcpy(v.data(), array, v.size() * sizeof v[0]);
    return v;
  }
  static std::vector<std::array<uint32_t, 3>> Faces(const PhysicsClass_Record *o) {
    std::vector<std::array<uint32_t, 3>> f(o->FaceCount);
    // A face holds pointers to the first coordinate of its corners, three floats per vertex: a
    // pointer 15 floats into WorldVertices is vertex 5.
    for (uint32_t i = 0; i < o->FaceCount; i++)
      for (int c = 0; c < 3; c++) f[i][c] = (uint32_t)((o->Faces[i].Vertex[c] - o->WorldVertices) / 3);
    return f;
  }
};

// A file's options, each changed by the function.
FileOptions O(void (*change)(FileOptions &)) {
  // Only a lambda without captures converts to the plain function pointer, so a change cannot use
  // a test's local meshes; the case cut in the face indices builds its cube anew for that reason.
  FileOptions options;
  change(options);
  return options;
}

// Refused files print this line too, ahead of their error; a file that cannot be opened does not.
const char Loaded[] = "Information, Administrator, Server physics Mesh  \"m.mrm\":\n";
const char Truncated[] = "Error, User, Unexpected end of physical mesh file.\n";

// Every file is tried on an object that holds the cube of edge 2: a refused file leaves that
// mesh as it was, a loaded one replaces it and marks the object moved.
TEST_F(PhysicsMesh, FilesLoadOrAreRefusedWithTheirMessagesAndThePreviousMeshStays) {
  // Same faces as the held cube but corners at 0.5 instead of 1, so the vertices show which of the
  // two meshes the object has.
  const Mesh cube = Cube(1.0f);
  Mesh tetra;
  tetra.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  tetra.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  Mesh wrongIndex = cube;
  // Both sections still agree on the counts, which leaves the index as the only ground for
  // refusal.
  wrongIndex.faces[5][1] = 99;
  Mesh faceless = cube;
  faceless.faces.clear();
  struct Case {
    const char *what;
    Mesh mesh;
    FileOptions options;
    bool loads;
    std::string message;
  } cases[] = {
      {"version 1.0", cube, {}, true, Loaded},
      {"version as no number", tetra, O([](FileOptions &o) { o.mrmText = "MRMabc"; }), true, Loaded},
      {"version 1.01", cube, O([](FileOptions &o) { o.mrmText = "MRM1.01"; }), false,
       "Error, User, Incompatible MRM version.\n"},
      {"no MRM", cube, O([](FileOptions &o) { o.mrmText = "XRM1.0"; }), false,
       "Error, User, No valid MRM file format.\n"},
      {"no IMESH", cube, O([](FileOptions &o) { o.imeshText = "IMASH1.0"; }), false,
       "Error, User, No valid IMESH file format (\"IMASH1.0\")\n"},
      {"IMESH header without a zero byte", cube, O([](FileOptions &o) { o.imeshText = std::string(32, 'Q'); }), false,
       "Error, User, No valid IMESH file format (\"" + std::string(32, 'Q') + "\")\n"},
      {"IMESH version 1.5", cube, O([](FileOptions &o) { o.imeshText = "IMESH1.5"; }), false,
       "Error, User, Incompatible IMESH version\n"},
      {"flag bit 0", cube, O([](FileOptions &o) { o.flags = 1; }), true, Loaded},
      {"flag bit 1", cube, O([](FileOptions &o) { o.flags = 2; }), true, Loaded},
      {"flag bit 2", cube, O([](FileOptions &o) { o.flags = 4; }), false,
       "Error, Administrator, Generic data not supported yet\n"},
      {"flag bit 5", cube, O([](FileOptions &o) { o.flags = 32; }), false,
       "Error, Administrator, Generic data not supported yet\n"},
      {"split count differs", cube, O([](FileOptions &o) { o.splitCount = 7; }), false,
       "Error, Administrator, The update data don't suit to the mesh\n"},
      {"face count differs", cube, O([](FileOptions &o) { o.faceCount = 13; }), false,
       "Error, Administrator, The update data don't suit to the mesh\n"},
      {"face updates skipped", tetra, O([](FileOptions &o) { o.faceUpdates = 3; }), true, Loaded},
      {"normals after the faces", tetra, O([](FileOptions &o) { o.trailer = std::string(36, '\x11'); }), true, Loaded},
      {"no faces", faceless, {}, true, Loaded},
      {"cut in the face indices", cube, O([](FileOptions &o) { o.cutTo = MeshBytes(Cube(1.0f)).size() - 5; }), false,
       Truncated},
      {"cut in the header", cube, O([](FileOptions &o) { o.cutTo = 20; }), false, Truncated},
      {"splits beyond the end", cube, O([](FileOptions &o) { o.splitCount = 0x10000000; }), false, Truncated},
      {"vertices beyond the end", cube, O([](FileOptions &o) { o.imeshVertexCount = 0x40000000; }), false, Truncated},
      {"index 99 of 8 vertices", wrongIndex, {}, false, "Error, User, Face index out of range in physical mesh.\n"},
  };
  for (const Case &c : cases) {
    PhysicsClass_Record *a = Make("A");
    WriteMesh("big.mrm", Cube(2.0f));
    ASSERT_EQ(Do("A", "SetPhysicalMesh[\"big.mrm\"]"), "\"big.mrm\"");
    // Loading big.mrm has itself marked the object moved; both flags are set to the opposite of
    // what a load leaves, so either outcome shows.
    a->Moved = 0;
    a->WorldDataValid = 1;
    WriteMesh("m.mrm", c.mesh, c.options);
    capture.clear();
    // The setter answers with the given name even when the file is refused; only the messages and
    // the record tell the outcome.
    EXPECT_EQ(Do("A", "SetPhysicalMesh[\"m.mrm\"]"), "\"m.mrm\"") << c.what;
    EXPECT_EQ(capture.text(), std::string(Loaded) + (c.loads ? "" : c.message)) << c.what;
    // One branch is a temporary, so the conditional yields a new Mesh, which the reference keeps
    // alive to the end of the loop body.
    const Mesh &held = c.loads ? c.mesh : Cube(2.0f);
    EXPECT_EQ(Vertices(a, a->Vertices), held.vertices) << c.what;
    // The object keeps its default pose, at the origin and unrotated, so world and own vertices
    // coincide.
    EXPECT_EQ(Vertices(a, a->WorldVertices), held.vertices) << c.what;
    EXPECT_EQ(Faces(a), held.faces) << c.what;
    EXPECT_EQ(a->Moved, c.loads ? 1u : 0u) << c.what;
    EXPECT_EQ(a->WorldDataValid, c.loads ? 0u : 1u) << c.what;
    // The next case makes an A of its own; the pointer a must not be used after this.
    ASSERT_EQ(Shell("~/DelObject A;"), 1u);
    objects.clear();
  }
}

// The file's hundredths become engine units in single precision.
TEST_F(PhysicsMesh, PositionsAreScaledToEngineUnits) {
  PhysicsClass_Record *a = Make("A");
  Mesh mesh;
  mesh.vertices = {{1.0f, 0.0f, -2.5f}, {0.25f, 3.0f, 0.0f}, {-0.01f, 0.0f, 1000.0f}};
  mesh.faces = {{0, 1, 2}};
  WriteMesh("m.mrm", mesh);
  ASSERT_EQ(Do("A", "SetPhysicalMesh[\"m.mrm\"]"), "\"m.mrm\"");
  ASSERT_EQ(a->VertexCount, 3u);
  // The file holds (100, 0, -250) for the first vertex.
  EXPECT_EQ(Vertices(a, a->Vertices)[0], (std::array<float, 3>{1.0f, 0.0f, -2.5f}));
  const float stored[] = {25.0f, 300.0f, 0.0f, -1.0f, 0.0f, 100000.0f};
  // Compared without tolerance against the same float product: i = 5 reads Vertices[8], the third
  // vertex's z, as 100000 * 0.01f.
  for (int i = 0; i < 6; i++) EXPECT_EQ(a->Vertices[3 + i], stored[i] * 0.01f) << i;
}

// The volume: 0.0 until a mesh is loaded, that of a closed mesh once loaded, unchanged by an empty
// name, and taken again from the mesh the object keeps after a refused file.
TEST_F(PhysicsMesh, TheVolumeFollowsTheMeshTheObjectHolds) {
  PhysicsClass_Record *a = Make("A");
  EXPECT_EQ(Do("A", "GetVolume[]"), "0.000000");
  WriteMesh("cube.mrm", Cube(1.0f));
  // Edges 2, 1 and 0.5 give volume 1 again, now away from the origin: the position must not count.
  WriteMesh("box.mrm", Box({1.0f, 0.5f, 0.25f}, {3.0f, -2.0f, 7.0f}));
  ASSERT_EQ(Do("A", "SetPhysicalMesh[\"cube.mrm\"]"), "\"cube.mrm\"");
  EXPECT_EQ(a->Volume, 1.0);
  ASSERT_EQ(Do("A", "SetPhysicalMesh[\"box.mrm\"]"), "\"box.mrm\"");
  EXPECT_DOUBLE_EQ(a->Volume, 1.0);
  // A marker that no mesh here has as its volume; it survives only if the volume is not taken
  // again.
  a->Volume = 5.0;
  ASSERT_EQ(Do("A", "SetPhysicalMesh[\"\"]"), "\"\"");
  EXPECT_EQ(a->Volume, 5.0) << "an empty name takes no volume";
  EXPECT_EQ(a->VertexCount, 8u);
  capture.clear();
  EXPECT_EQ(Do("A", "SetPhysicalMesh[\"absent.mrm\"]"), "\"absent.mrm\"");
  EXPECT_EQ(capture.text(), "Error, User, PHYSICS_LoadMeshFile, Failed to open file \"absent.mrm\".\n");
  // The marker 5 is gone: the failed load took the volume again from the box.
  EXPECT_DOUBLE_EQ(a->Volume, 1.0);
  EXPECT_EQ(PHYSICS_LoadMeshFile(a, nullptr), 0u);
  // The capture still holds the message about absent.mrm, hence a search instead of a full
  // comparison.
  EXPECT_NE(capture.text().find("Error, User, PHYSICS_LoadMeshFile, File name must not be NULL.\n"), std::string::npos);
  // Inside out, a closed mesh encloses a negative volume.
  Mesh inverted = Cube(1.0f);
  // Exchanging two corners reverses a face's winding, so the unit cube's volume turns from 1 to
  // -1.
  for (auto &face : inverted.faces) std::swap(face[1], face[2]);
  WriteMesh("inverted.mrm", inverted);
  ASSERT_EQ(Do("A", "SetPhysicalMesh[\"inverted.mrm\"]"), "\"inverted.mrm\"");
  EXPECT_EQ(a->Volume, -1.0);
}

}  // namespace
}  // namespace physics_test
