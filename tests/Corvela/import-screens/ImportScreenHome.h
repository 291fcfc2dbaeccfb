#pragma once

#include "session/Engine.h"

#include "FakeHttpServer.h"
#include "MediaFiles.h"
#include "TempHome.h"

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace corvela::test {

// The media of the import screens' tests, made once: two espeak-ng voices (the second with
// the pilot tone by which the tiny diarizer model knows it) encoded by FFmpeg as m4a, four
// seconds of silence with nothing to recognize, and bytes that are no media at all.
struct ImportMedia {
    static const ImportMedia& shared();

    MediaFiles files;
    QString meeting;
    QString tone;
    QString garbage;
    QString error;
};

// The whole controller in a temporary home, importing for real: the classic recognizer on
// PocketSphinx, the tiny diarizer model installed, translation into Spanish by Apertium, the
// project "Apollo", and the chosen
// language model a loopback server that answers like a chat provider (questions, answers,
// notes and the record's title). The notes' answer can be held back until released.
class ImportScreenHome {
public:
    ImportScreenHome();
    ~ImportScreenHome();

    // Holds the notes' answer back from now on, until releaseNotes().
    void holdNotes();
    void releaseNotes();
    // A notes request is waiting behind the hold.
    bool notesWaiting() const;

    // The files under the project's folder and the home's temporary folder, but the
    // knowledge base's own.
    QStringList leftovers() const;
    // The records saved in Apollo.
    int records() const;

    TempHome home;
    pelnor::test::FakeHttpServer server;
    std::unique_ptr<Engine> engine;

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    int waiting_ = 0;
};

} // namespace corvela::test
