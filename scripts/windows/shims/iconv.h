/* The part of iconv FreeXL uses, over the Windows code-page API (MinGW has no iconv): conversions
   to "UTF-8" from "UTF-16LE", "ASCII", "MacRoman" and "CPnnnn". */
#ifndef ORVA_ICONV_SHIM_H
#define ORVA_ICONV_SHIM_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef void* iconv_t;
iconv_t iconv_open(const char* tocode, const char* fromcode);
size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft);
int iconv_close(iconv_t cd);
#ifdef __cplusplus
}
#endif
#endif
