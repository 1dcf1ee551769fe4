// SourceServerClass: the server class of a positioned sound source, made of its member table.
#pragma once
#include "modules/vr/classes/prs/source/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Source, SOURCE_MEMBERS)
