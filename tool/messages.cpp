/*
 * Expands a message's template in one pass, then writes and flushes it. The enum value is the
 * index into the table, so both must keep the same order.
 */
#include "tool/messages.h"

namespace pelcrop {

std::string message_text(Message m, std::string_view name, std::int32_t rows)
{
    const std::string_view tmpl = message_templates.at(static_cast<std::size_t>(m));
    std::string text;
    // Twelve more bytes hold the longest row count, "-2147483648", which has 11 characters.
    text.reserve(tmpl.size() + name.size() + 12);
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] == '%' && i + 1 < tmpl.size() && tmpl[i + 1] == 's') {
            text += name;
            ++i;
        } else if (tmpl[i] == '%' && i + 1 < tmpl.size() && tmpl[i + 1] == 'd') {
            text += std::to_string(rows);
            ++i;
        } else {
            text += tmpl[i];
        }
    }
    return text;
}

int report(std::FILE* err, Message m, std::string_view name, std::int32_t rows)
{
    const std::string text = message_text(m, name, rows);
    (void)std::fwrite(text.data(), 1, text.size(), err);
    (void)std::fflush(err);
    return 1;
}

}  // namespace pelcrop
