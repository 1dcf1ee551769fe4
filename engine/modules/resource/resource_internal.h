// What the resource module's own units share: the leases that the Read requests take on registered buffers.
#pragma once
#include <cstdint>

// Holds the buffer of the id for a Read of count bytes and gives its address: 0 after the
// message when the id is not live (or being released) or count is above its size.
uint32_t RESOURCE_LeaseBuffer(uint32_t id, uint32_t count, uint8_t **address);
// Ends one lease of the id; a release that waits for it goes on.
void RESOURCE_EndLease(uint32_t id);
