#pragma once

class TJsonDocument;

// The values of a member list page that steer the walk, read strictly: a page
// count or a list read leniently as 0 or empty would end the list early
// without a word, so a "data" that is neither an object nor null, a
// "data.data" that is there but no array, any of "data", "data.data",
// "count", "countPages" named twice in one object (the reader keeps the last
// of the two), and on a first page neither a count nor a list, or a page
// count that is no whole number of 0 or more, or one more than the count
// needs plus one, fail the page like an answer that is not the register's:
// it may be right when asked again. Throws a transient TRequestFailure.
void checkListPage(const TJsonDocument& page, bool firstPage);
