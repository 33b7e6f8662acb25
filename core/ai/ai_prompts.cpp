/*
 * Builds the assistant's two prompts, each an Italian instruction followed by the section text cut
 * by first_characters; the question is added whole.
 */
#include "core/ai/ai_prompts.h"

#include "core/common/utf8.h"

namespace orva::ai {

std::string first_characters(std::string_view text, std::size_t limit) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < limit && i < text.size(); ++n) {
        char32_t cp = 0;
        const std::size_t len = common::decode_utf8(text, i, cp);
        // A length of 0 stands for an invalid byte; stepping over it keeps the loop moving.
        i += len ? len : 1;
    }
    // i lies between two characters here: with limit 2, "aèb" is cut after 3 bytes.
    return std::string(text.substr(0, i));
}

std::string summary_prompt(std::string_view section_text) {
    return "Sei un assistente medico esperto. Analizza il seguente estratto del paragrafo 4.8 (Effetti "
           "Indesiderati) di un RCP e fanne un riassunto strutturato per punti. Evidenzia le reazioni più "
           "comuni "
           "e quelle più gravi.\n\nTESTO:\n" +
           first_characters(section_text);
}

std::string question_prompt(std::string_view section_text, std::string_view query) {
    return "Basandoti esclusivamente sul seguente testo dell'RCP di un farmaco, rispondi alla domanda "
           "dell'utente.\nSe l'informazione non è presente, dillo chiaramente.\n\nTESTO:\n" +
           first_characters(section_text) + "\n\nDOMANDA: " + std::string(query);
}

}  // namespace orva::ai
