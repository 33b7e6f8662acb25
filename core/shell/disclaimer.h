/*
 * Provides one fixed Italian text as a compile-time constant, ready to be shown with its own line
 * breaks.
 */
#pragma once
// The ownership and disclaimer message of the dashboard ("⚖ Proprietà & Liberatoria").

#include <string_view>

namespace orva::shell {

// The compiler joins the adjacent pieces, so a line that continues a sentence needs the blank at
// the end of the piece before it, and only "\n" breaks a line on screen. The accented letters take
// more than one byte in UTF-8, so size() is larger than the number of characters.
inline constexpr std::string_view kDisclaimerText =
    "PROPRIETÀ E LIBERATORIA\n"
    "\n"
    "Limitazione di Responsabilità (Disclaimer):\n"
    "VERIFICA DEI RISULTATI: l'utente è il solo responsabile della verifica dell'accuratezza, della "
    "completezza e dell'affidabilità dei risultati prodotti dal software. I risultati devono essere "
    "validati da personale esperto prima di qualsiasi utilizzo o decisione in ambito professionale.\n"
    "\n"
    "- Uso dei Dati: l'utente si assume la piena responsabilità del trattamento dei dati caricati nel "
    "software e del rispetto della normativa vigente in materia di protezione dei dati personali (GDPR).\n"
    "\n"
    "- Esclusione di Garanzia: il software è fornito senza garanzie di alcun tipo, espresse o implicite. "
    "Né lo sviluppatore né il proprietario potranno essere ritenuti responsabili di danni diretti, "
    "indiretti o incidentali derivanti dall'uso del software o dall'impossibilità di utilizzarlo.";

}  // namespace orva::shell
