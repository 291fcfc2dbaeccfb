/*
 * Sends a recognized caption line to the language model and works a plausible answer into the live
 * captions. startCorrection launches a main-thread task, correctCaption hands it a weak pointer,
 * and correctBody does the waiting. applyCaptionFix then decides how much of the answer is used.
 * The line is released after that, so the engines behind it get the final wording.
 */
#include "session/translation/CaptionCorrection.h"

#include "async/CoreAwait.h"
#include "async/MainTask.h"
#include "languages/ModelOutputChecks.h"
#include "llm/LlmClient.h"
#include "recognition/CaptionFix.h"
#include "session/Services.h"
#include "session/ai/AiConcern.h"
#include "session/live/CaptionControl.h"
#include "session/vocabulary/VocabularyControl.h"
#include "settings/Settings.h"

namespace corvela {
namespace {

std::vector<std::string> utf8(const QStringList& texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const QString& text : texts) {
        out.push_back(text.toStdString());
    }
    return out;
}

} // namespace

CaptionCorrection::CaptionCorrection(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(parts) {}

CaptionCorrection::~CaptionCorrection() = default;

bool CaptionCorrection::captionCorrectionActive() const {
    const auto llm = parts_.ai.llm();
    return llm && llm->api_available() &&
           services_.settings->boolean(QStringLiteral("captionCorrection"), true);
}

// The lambda is no coroutine itself: it calls correctCaption, whose by-value parameters copy the
// text and context, so the caller's references need not outlive the wait.
void CaptionCorrection::startCorrection(int id, const QString& text, const QStringList& context) {
    (void)MainTask::start(
        [&](std::shared_ptr<CancellationToken>) { return correctCaption(id, text, context); });
}

// A plain function, not a coroutine: it turns this into a weak pointer before the static body
// starts, so no raw pointer is carried across the wait.
QCoro::Task<> CaptionCorrection::correctCaption(int id, QString text, QStringList context) {
    return correctBody(QPointer<CaptionCorrection>(this), id, std::move(text), std::move(context));
}

QCoro::Task<> CaptionCorrection::correctBody(QPointer<CaptionCorrection> self, int id, QString text,
                                             QStringList context) {
    ++self->running_;
    const auto llm = self->parts_.ai.llm();
    if (llm && llm->api_available() && !self->parts_.ai.service().backingOff()) {
        const QStringList glossary =
            ModelOutputChecks::vocabularyPromptLines(self->parts_.vocabulary.activeVocabulary());
        const auto answer = co_await awaitCore(
            llm->correct_caption(text.toStdString(), utf8(context), utf8(glossary)));
        // The object is gone, and with it the counter and the captions reference, so neither is
        // touched.
        if (!self) {
            co_return;
        }
        // A failed request is not worth a message: the line simply stays as recognized.
        if (answer) {
            self->applyCaptionFix(id, text, QString::fromStdString(*answer));
        }
    }
    // Skipped, failed, rejected and applied corrections all end here. Without the release the line
    // would stay held back, and releasing it before the fix would pass on the uncorrected text.
    --self->running_;
    self->parts_.captions.releasePendingLine(id);
}

void CaptionCorrection::applyCaptionFix(int id, const QString& recognized,
                                        const QString& corrected) {
    CaptionControl& captions = parts_.captions;
    // Forgotten, or gone with its session: nothing of it may come back.
    if (!captions.captions().archive.contains(id)) {
        return;
    }
    if (ModelOutputChecks::isPlausibleCaptionFix(recognized, corrected)) {
        const QString merged = CaptionFix::merge(recognized, corrected);
        if (merged != recognized) {
            // The line and the recent-lines context change in the same edit, so later requests do
            // not see the old wording as context.
            captions.editCaptions([&](CaptionModel& model) {
                model.replaceText(id, merged);
                captions.replaceInContext(recognized, merged);
            });
            services_.logInfo(QStringLiteral("[asr] model fix: ") + recognized +
                              QStringLiteral(" -> ") + merged);
            return;
        }
    }
    // Also reached when the answer was plausible but the merge took nothing from it. An empty or
    // identical answer is not logged.
    if (!corrected.isEmpty() && corrected != recognized) {
        services_.logInfo(QStringLiteral("[asr] model fix rejected: ") + recognized +
                          QStringLiteral(" -> ") + corrected);
    }
}

} // namespace corvela
