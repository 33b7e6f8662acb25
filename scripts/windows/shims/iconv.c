/* iconv for FreeXL over MultiByteToWideChar / WideCharToMultiByte. */
#include "iconv.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Code page number of UTF-16LE, used here as a marker: iconv copies such input and never hands
   this number to MultiByteToWideChar. */
#define ORVA_UTF16LE 1200u

/* The descriptor is the code page number itself, so nothing is allocated: "CP1252" gives 1252. */
iconv_t iconv_open(const char* tocode, const char* fromcode) {
    unsigned cp = 0;
    if (_stricmp(tocode, "UTF-8") != 0) {
        errno = EINVAL;
        return (iconv_t)(-1);
    }
    if (_stricmp(fromcode, "UTF-16LE") == 0) cp = ORVA_UTF16LE;
    else if (_stricmp(fromcode, "ASCII") == 0) cp = 20127;
    else if (_stricmp(fromcode, "MacRoman") == 0) cp = 10000;
    else if (_strnicmp(fromcode, "CP", 2) == 0) cp = (unsigned)strtoul(fromcode + 2, NULL, 10);
    /* 0 marks an unknown name; Windows would read it as the system's default code page. */
    if (cp == 0 || (cp != ORVA_UTF16LE && !IsValidCodePage(cp))) {
        errno = EINVAL;
        return (iconv_t)(-1);
    }
    return (iconv_t)(uintptr_t)cp;
}

/* Converts the whole input in one call or none of it: on failure the pointers and counts stay as
   they were, and no state passes between calls. */
size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft) {
    const unsigned cp = (unsigned)(uintptr_t)cd;
    if (!inbuf || !*inbuf || !inbytesleft || *inbytesleft == 0) return 0;
    /* Keeps the byte count within int for the casts below. */
    if (*inbytesleft > 0x3fffffff || *outbytesleft > 0x7fffffff) {
        errno = E2BIG;
        return (size_t)(-1);
    }
    wchar_t* wide = NULL;
    int wide_len = 0;
    if (cp == ORVA_UTF16LE) {
        if (*inbytesleft % 2) {
            errno = EINVAL;
            return (size_t)(-1);
        }
        wide_len = (int)(*inbytesleft / 2);
        wide = (wchar_t*)malloc((size_t)wide_len * sizeof(wchar_t));
        if (!wide) {
            errno = ENOMEM;
            return (size_t)(-1);
        }
        /* wchar_t is 16 bits and little-endian on Windows, so the bytes already are wide
           characters. */
        memcpy(wide, *inbuf, (size_t)wide_len * sizeof(wchar_t));
    } else {
        /* Measures and rejects invalid bytes at once, so the second call needs no flag. */
        wide_len = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, *inbuf, (int)*inbytesleft, NULL, 0);
        if (wide_len <= 0) {
            errno = EILSEQ;
            return (size_t)(-1);
        }
        wide = (wchar_t*)malloc((size_t)wide_len * sizeof(wchar_t));
        if (!wide) {
            errno = ENOMEM;
            return (size_t)(-1);
        }
        MultiByteToWideChar(cp, 0, *inbuf, (int)*inbytesleft, wide, wide_len);
    }
    /* Size without a terminator, as the length is explicit: "è" in CP1252 is 1 byte and needs 2. */
    const int need = WideCharToMultiByte(CP_UTF8, 0, wide, wide_len, NULL, 0, NULL, NULL);
    if (need <= 0) {
        free(wide);
        errno = EILSEQ;
        return (size_t)(-1);
    }
    if ((size_t)need > *outbytesleft) {
        free(wide);
        errno = E2BIG;
        return (size_t)(-1);
    }
    WideCharToMultiByte(CP_UTF8, 0, wide, wide_len, *outbuf, need, NULL, NULL);
    free(wide);
    *inbuf += *inbytesleft;
    *inbytesleft = 0;
    *outbuf += need;
    *outbytesleft -= (size_t)need;
    return 0;
}

int iconv_close(iconv_t cd) {
    (void)cd;
    return 0;
}
