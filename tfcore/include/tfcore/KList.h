#pragma once
// Base of the list rows, each over one record of a search's result. A row
// keeps the data context but leaves its error alone: rows are made in
// bulk while the search that made them reports.
class ZOrivuDI;

class KList {
public:
    KList();
    explicit KList(ZOrivuDI* db);
    virtual ~KList();
    KList(const KList&) = default;
    KList& operator=(const KList&) = default;

    ZOrivuDI* db;
};
