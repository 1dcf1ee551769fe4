// NotebookServerClass: a notebook's seven members with their data methods, member messages and notify lists, and its UpdateAllData.
#include "modules/vr/classes/prs/object/text/Notebook/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(Notebook, NOTEBOOK_MEMBERS)
