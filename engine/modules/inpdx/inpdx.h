// The "inpdx" module's header: it exports nothing to other modules; its tables are published for tests.
#pragma once

struct MODULE_ClassGlueRecord;

// The module's classes and methods as it registers them.
const MODULE_ClassGlueRecord *INPDX_GetModuleTables();
