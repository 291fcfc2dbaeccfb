/*
 * Finds the fixed label set for an interface language code. The lookup walks a constant table of
 * codes and label sets and falls back to a separate English set outside the table. The texts are
 * string literals and the sets are constants, so the returned reference stays valid for the whole
 * run and needs no lock.
 */
#include "notes/NotesLabels.h"

#include <array>
#include <utility>

namespace pelnor {

namespace {

// Texts are matched to the fields of NotesLabels by position. All are string views, so two swapped
// texts would still compile and appear under the wrong label; keep the same order here and in
// kSets.
constexpr NotesLabels kEnglish{"Key points so far",
                               "Minutes",
                               "Updated",
                               "lines",
                               "segments",
                               "pending",
                               "Collecting the first segment (appears after 1–2 minutes)…",
                               "Finalizing the whole meeting…",
                               "Final notes saved to"};

// The size is written out, so another language needs it raised too, or the initializer does not
// compile.
constexpr std::array<std::pair<std::string_view, NotesLabels>, 8> kSets{{
    {"es",
     {"Puntos clave hasta ahora", "Acta por fragmentos", "Actualizado", "líneas", "fragmentos",
      "pendiente", "Recopilando el primer fragmento (aparece tras 1–2 minutos)…",
      "Finalizando toda la reunión…", "Notas finales guardadas en"}},
    {"ru",
     {"Ключевые моменты на данный момент", "Протокол по фрагментам", "Обновлено", "строк",
      "фрагментов", "ожидает обработки", "Сбор первого фрагмента (появится через 1–2 минуты)…",
      "Завершение всей встречи…", "Итоговые заметки сохранены в"}},
    {"fr",
     {"Points clés jusqu’ici", "Compte rendu par segment", "Mis à jour", "lignes", "segments",
      "en attente", "Collecte du premier segment (apparaît après 1 à 2 minutes)…",
      "Finalisation de toute la réunion…", "Notes finales enregistrées dans"}},
    {"de",
     {"Kernpunkte bisher", "Protokoll nach Abschnitten", "Aktualisiert", "Zeilen", "Abschnitte",
      "ausstehend", "Erster Abschnitt wird gesammelt (erscheint nach 1–2 Minuten) …",
      "Das ganze Meeting wird abgeschlossen …", "Abschließende Notizen gespeichert in"}},
    {"ko",
     {"지금까지의 요점", "구간별 회의록", "마지막 업데이트", "줄", "세그먼트", "정리 대기",
      "첫 세그먼트를 수집 중(1~2분 후 표시)…", "회의 전체를 정리하는 중…", "최종 노트 저장 위치:"}},
    {"ja",
     {"これまでの要点", "議事録（区切りごと）", "最終更新", "行", "セグメント", "整理待ち",
      "最初のセグメントを収集中（1〜2 分後に表示）…", "会議全体をまとめています…",
      "最終ノートを保存しました："}},
    {"zh-Hant",
     {"要點（到目前為止）", "分段紀要", "最後更新", "句", "段", "待整理",
      "正在收集第一段內容（約 1–2 分鐘後出現）…", "正在整理全部內容…", "會議整理完成，已儲存到"}},
    {"zh",
     {"要点（到目前为止）", "分段纪要", "最后更新", "句", "段", "待整理",
      "正在收集第一段内容（约 1–2 分钟后出现）…", "正在整理全部内容…", "会议整理完成，已保存到"}},
}};

} // namespace

const NotesLabels& NotesLabels::for_language(std::string_view uiLang) {
    for (const auto& [code, labels] : kSets) {
        // Whole codes are compared, case included: "DE" or "zh-TW" gets English, and "zh" does not
        // catch "zh-Hant" whatever the table order.
        if (code == uiLang) {
            return labels;
        }
    }
    return kEnglish;
}

} // namespace pelnor
