// Text output: the print path to the text-line buffer, the text log and the output callbacks.
#pragma once
#include <cstdint>

typedef uint32_t (*GUI_OutputCallback)(const char *text, uint32_t colour);

uint32_t GUI_PrintColorDefine(uint32_t colour, const char *text);
uint32_t GUI_InstallCallBack(GUI_OutputCallback callback);
uint32_t GUI_RemoveCallBack(GUI_OutputCallback callback);
uint32_t GUI_SimplePrint(const char *text);
uint32_t GUI_PrintDirectDefine(const char *text);
uint32_t GUI_AddText(const char *text, uint32_t colour);
uint32_t GUI_AddTextLine(const char *text, uint32_t length, uint32_t colour);
uint32_t GUI_AddNewLine();
uint32_t GUI_ResetColumn();
uint32_t GUI_Cleanup();
