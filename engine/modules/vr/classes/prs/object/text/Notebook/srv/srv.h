// NotebookServerClass: the server class of a notebook, made of its member table.
#pragma once
#include "modules/vr/classes/prs/object/text/Notebook/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Notebook, NOTEBOOK_MEMBERS)
