// EarthSky: the interface data of a sky (turbidity and the sun's position, from which the clients compute it) and its member table, shared by the server and its clients.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/object/mesh/statmesh/intrface.h"

#pragma pack(push, 1)
struct EarthSkyInterfaceData {
  float Turbidity;
  float SolarPosition[2];
};
#pragma pack(pop)
static_assert(sizeof(EarthSkyInterfaceData) == 12);
static_assert(offsetof(EarthSkyInterfaceData, Turbidity) == 0);
static_assert(offsetof(EarthSkyInterfaceData, SolarPosition) == 4);

// Short name, member, family, default text, notify: in the order of installation. The default
// of SolarPosition names the script constant Pi.
#define EARTHSKY_MEMBERS(X)                    \
  X(EarthSky, Turbidity, Float, "3.0", Notify) \
  X(EarthSky, SolarPosition, Vector2f, "{ 0.0, Pi }", Notify)

// The class's parent is StaticMeshServerClass.
extern const VR_InterfaceTable EarthSkyInterface;
