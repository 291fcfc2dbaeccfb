#pragma once

#include <QString>

namespace corvela {

// The licences of the outside software the program uses: THIRD_PARTY.md, which the build
// writes beside the program and the install puts into the program's data folder
// (share/pelnor, beside bin/ and libexec/pelnor/). Read anew on every call; main thread.
class LicensesDocument {
public:
    // The document as UTF-8 text, from beside the program or from its data folder; "THIRD_PARTY.md
    // missing" when neither holds a readable UTF-8 file. `programFolder` defaults to the running
    // program's folder.
    [[nodiscard]] static QString licensesText(const QString& programFolder = {});
};

} // namespace corvela
