#pragma once

// The texts drawn on laid-out pages, for the tests' checks.
#include "templates/TemplateLayout.h"

inline QStringList textsOf(const TemplatePage &page)
{
    QStringList texts;
    for (const PageOp &op : page.ops) {
        if (op.kind == PageOp::Text)
            texts << op.text;
    }
    return texts;
}

inline QStringList textsOf(const TemplateDocument &document)
{
    QStringList texts;
    for (const TemplatePage &page : document.pages)
        texts << textsOf(page);
    return texts;
}
