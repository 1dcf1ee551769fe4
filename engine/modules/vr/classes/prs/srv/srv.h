// PrsServerClass: the server class of every positioned scene object, made of its member table, with the answer method GetTMatrix.
#pragma once
#include "modules/vr/classes/prs/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Prs, PRS_MEMBERS)
SRV_DECLARE_ANSWER(Prs, TMatrix)
extern const SRV_MemberHooks PrsServerClass_Hooks;

// How far the upper 3x3 part of a matrix given whole may be from a rotation times a positive
// scaling, element by element (its columns, each divided by its length, against an orthonormal
// right-handed set), for the stored rotation and scaling to be taken from it.
inline constexpr float PRS_DecomposeTolerance = 1e-4f;
