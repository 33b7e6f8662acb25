#ifndef ORVA_LOCALCHARSET_SHIM_H
#define ORVA_LOCALCHARSET_SHIM_H
/* The suite's programs run with UTF-8 as their code page. */
static inline const char* locale_charset(void) {
    return "UTF-8";
}
#endif
