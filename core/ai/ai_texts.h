#pragma once
// The texts the AI assistant shows, written once: the reader window and `orva-batch ai` both take
// them from here. UTF-8.

namespace orva::ai {

inline constexpr const char* kWelcomeText =
    "Benvenuto nell'Assistente AI.\n\n1. Configura la tua API Key di Google Gemini.\n2. Carica un PDF.\n3. "
    "Usa i "
    "tasti sopra per riassumere o fare domande.";
inline constexpr const char* kWaitingText = "L'AI sta elaborando la risposta... attendere prego...";

inline constexpr const char* kNoDocumentTitle = "Attenzione";
inline constexpr const char* kNoDocumentText = "Carica e analizza prima un PDF.";

inline constexpr const char* kMissingKeyTitle = "API Key Mancante";
inline constexpr const char* kMissingKeyText =
    "Per favore, configura la tua Gemini API Key prima di continuare.";

inline constexpr const char* kKeyDialogTitle = "Configurazione AI";
inline constexpr const char* kKeyDialogLabel = "Inserisci la tua Google Gemini API Key:";
inline constexpr const char* kKeySavedTitle = "Configurazione";
inline constexpr const char* kKeySavedText = "API Key salvata correttamente!";
// A confirmed key that could not travel in a request header (spaces inside, control characters).
inline constexpr const char* kKeyRejectedText =
    "La API Key non è valida: deve contenere solo lettere, cifre e segni, senza spazi. Nessuna modifica.";

inline constexpr const char* kAiErrorTitle = "Errore AI";
inline constexpr const char* kAiErrorText =
    "C'è stato un errore di rete/API.\nGuarda il box di testo dell'Assistente AI e copia l'errore.";

inline constexpr const char* kClientMissingTitle = "Errore";
inline constexpr const char* kClientMissingText =
    "La libreria client per il servizio Gemini (libcurl con supporto HTTPS) non è installata.\n"
    "Installala con il comando:\nsudo apt-get install libcurl4";

inline constexpr const char* kEmptyAnswerError = "L'AI ha restituito una risposta vuota.";

// "Annulla" pressed while a request was under way: what the answer box then says.
inline constexpr const char* kCancelButton = "Annulla";
inline constexpr const char* kCancelledText = "Richiesta annullata dall'utente: nessuna risposta ricevuta.";

// The key was confirmed but the system's secret store did not keep it; {cause} is the store's.
inline constexpr const char* kKeyNotStoredTitle = "Configurazione";
inline constexpr const char* kKeyNotStoredPrefix =
    "API Key non salvata nell'archivio protetto del sistema:\n";
inline constexpr const char* kKeyNotStoredSuffix = "\n\nVerrà usata fino alla chiusura del lettore.";

}  // namespace orva::ai
