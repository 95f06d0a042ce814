/*
 * Plain text conversions that keep no state and report no errors: every argument yields some
 * value.
 */
#include "tool/arguments.h"

namespace pelcrop {

std::string form_file_name(std::string_view argument)
{
    std::string name{argument};
    if (name.find('.') == std::string::npos)
        name += ".bid";
    return name;
}

std::int16_t parse_count(std::string_view argument)
{
    std::size_t i = 0;
    while (i < argument.size() &&
           (argument[i] == ' ' || (argument[i] >= '\t' && argument[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < argument.size() && (argument[i] == '+' || argument[i] == '-'))
        negative = argument[i++] == '-';
    std::uint32_t value = 0;  // wraps on purpose: no overflow check
    for (; i < argument.size() && argument[i] >= '0' && argument[i] <= '9'; ++i)
        value = value * 10U + static_cast<std::uint32_t>(argument[i] - '0');
    // Negating modulo 2^32 keeps the low 16 bits right: "-1" gives 0xFFFFFFFF, then 0xFFFF, read
    // as -1.
    if (negative)
        value = 0U - value;
    // "40000" comes out as 40000 - 65536 = -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFU));
}

char mode_letter(std::string_view argument)
{
    return argument.empty() ? '\0' : argument.front();
}

}  // namespace pelcrop
