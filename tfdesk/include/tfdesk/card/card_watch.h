#pragma once
// The watch values of an open race card made again after the watch list
// changed, so that its names take their colours at once: the card is not
// read again, only the records its checks were made from.
struct _tagRACEDREC;
struct _tagSPDENMA;
class KDenma;

namespace tfdesk {

// Makes the card's watch values (KDenma::check) again from the watch list,
// the condition files and the memos, against the records the card was made
// from: a hypothetical card's own (sp), the record the card was opened
// from (record, a special registration's with its runners), else the card
// of its race code in the database with the announced weights. A runner
// whose record now names another horse keeps its values. Answers the number
// of runners made again.
int recheck_card_watch(KDenma& card, const _tagSPDENMA* sp, const _tagRACEDREC* record);

}  // namespace tfdesk
