#ifndef PEAKINT_TOKENIZER_H
#define PEAKINT_TOKENIZER_H

#include <iosfwd>
#include <string>
#include <vector>

#include "Numbers.h"

// Cuts one line of a peak list into columns at blanks and tabs; a group in
// braces stays one column, delimiters and all.
class Tokenizer {
public:
    Tokenizer();

    bool readLine(std::istream& in);
    int findColumn(const std::string& text) const;
    std::string getString(int k) const;
    // A column that holds one whole number: its value (a float rounded to
    // single precision); false for any other text.
    bool getFloat(int k, double& value) const;
    // A column that holds one whole integer within int: its value; any
    // other text says how it failed.
    IntegerRead getInt(int k, int& value) const;
    void checkColumn(int k) const;
    void addDelimiter(char c);
    void addQuotePair(char open, char close);
    bool isDelimiter(char c) const;
    bool isOpenQuote(char c);
    bool isCloseQuote(char c) const;
    int columnCount() const { return static_cast<int>(columnStarts.size()); }

    int quoteIndex;
    std::string delimiters;
    std::string openQuotes;
    std::string closeQuotes;
    std::string line;
    std::vector<int> columnStarts;
};

#endif
