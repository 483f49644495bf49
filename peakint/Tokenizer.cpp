/*
 * Splits one line of text into columns in place. readLine turns each delimiter outside a quote
 * group into a NUL and records where each run of non-NUL characters begins, so getString can read
 * a column as a C string up to its next NUL. getFloat and getInt parse that text with readDouble
 * and readInt. A group opened by a quote character keeps its delimiters, so it stays one column
 * with its quote characters included. addDelimiter and addQuotePair take effect from the next
 * readLine.
 */
#include "Tokenizer.h"

#include "Fatal.h"
#include "Numbers.h"

#include <istream>

Tokenizer::Tokenizer() : quoteIndex(0), delimiters(" \t"), openQuotes("{"), closeQuotes("}") {}

bool Tokenizer::readLine(std::istream& in)
{
    columnStarts.clear();
    if (!std::getline(in, line)) {
        line.clear();
        return false;
    }
    const std::size_t length = line.size();
    for (std::size_t p = 0; p < length; ++p) {
        // After the inner loop p rests on the closing character, and the outer ++p steps past it.
        // The quote characters themselves are not delimiters, so they stay in the column.
        if (isOpenQuote(line[p])) {
            // Skip to the closing character; an unclosed group runs to the end.
            ++p;
            while (p < length && !isCloseQuote(line[p])) ++p;
        } else if (isDelimiter(line[p])) {
            // The line keeps its length; NULs only mark where columns end.
            line[p] = '\0';
        }
    }
    // A column starts at a non-NUL character that is first in the line or follows a NUL: "a  b"
    // becomes "a\0\0b" with starts {0, 3}, and "\tx" becomes "\0x" with the single start {1}.
    for (std::size_t p = 0; p < length; ++p)
        if (line[p] != '\0' && (p == 0 || line[p - 1] == '\0'))
            columnStarts.push_back(static_cast<int>(p));
    return true;
}

int Tokenizer::findColumn(const std::string& text) const
{
    // Returns the first column equal to the text, or -1 if none matches.
    for (int k = 0; k < columnCount(); ++k)
        if (getString(k) == text) return k;
    return -1;
}

void Tokenizer::checkColumn(int k) const
{
    if (k < 0) fatal("Negative column index forbidden\n");
    if (k >= columnCount())
        fatal("Column index (" + std::to_string(k) + ") exceeds maximum (" +
              std::to_string(columnCount()) + ")\n");
}

std::string Tokenizer::getString(int k) const
{
    checkColumn(k);
    // c_str() stops at the column's first NUL; the last column ends where the line ends.
    return std::string(line.c_str() + columnStarts[k]);
}

bool Tokenizer::getFloat(int k, double& value) const
{
    double number;
    if (!readDouble(getString(k), number)) return false;
    value = roundToFloat(number);
    return true;
}

IntegerRead Tokenizer::getInt(int k, int& value) const
{
    return readInt(getString(k), value);
}

void Tokenizer::addDelimiter(char c)
{
    delimiters += c;
}

void Tokenizer::addQuotePair(char open, char close)
{
    openQuotes += open;
    closeQuotes += close;
}

bool Tokenizer::isDelimiter(char c) const
{
    return delimiters.find(c) != std::string::npos;
}

bool Tokenizer::isOpenQuote(char c)
{
    const std::size_t q = openQuotes.find(c);
    if (q == std::string::npos) return false;
    // Remembering the index pairs the next isCloseQuote test with the closer at the same position,
    // which is why this method is not const.
    quoteIndex = static_cast<int>(q);
    return true;
}

bool Tokenizer::isCloseQuote(char c) const
{
    return c == closeQuotes[quoteIndex];
}
