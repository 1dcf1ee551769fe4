// The names of every member notify list that the server creates, class by class in the order of installation, for the client modules to check their registrations against.
#pragma once
#include <cstdint>

struct SRV_ClassNotifyNames {
  const char *ClassName;     // "LightServerClass"
  const char *const *Names;  // "Light_Spot", …, in the order of the class's members
  uint32_t Count;
};

// The table and the number of its classes.
const SRV_ClassNotifyNames *SRV_GetNotifyNames(uint32_t *count);
