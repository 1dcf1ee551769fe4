// The module system's line in the logo window ("Loading module ... - Please wait ...").
#pragma once

void EXT_ShowLogoText(const char *verb, const char *name);
