/*
 * Builds the fixed-size about window. AddLabel stacks word-wrapped labels, bold where asked, in
 * one vertical layout. After each resize, resizeEvent calls FormResize, which puts the size back
 * to kWidth by kHeight.
 */
#include "gui/app/Aboutunit.h"

#include <QLabel>
#include <QVBoxLayout>

#include "platform/Application.h"

namespace morvane {

namespace {

// Each label's text doubles as its accessible name, so assistive tools read what is shown.
QLabel* AddLabel(QVBoxLayout* layout, QWidget* parent, const QString& text, const char* name,
                 bool bold = false) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setAccessibleName(text);
  label->setWordWrap(true);  // a line longer than the fixed box wraps instead of being cut
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  layout->addWidget(label);
  return label;
}

}  // namespace

// Qt::Window makes it a separate top-level window even when a parent is given.
TAboutForm::TAboutForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("Pellory: Vendor Information"));
  // setFixedSize sets the minimum and maximum to this size; FormResize restores it if a resize
  // still gets through.
  setFixedSize(kWidth, kHeight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 16, 24, 16);
  layout->setSpacing(4);

  InfoLabel = AddLabel(layout, this, QStringLiteral("Morvane"), "InfoLabel", true);
  InfoLabel->setAlignment(Qt::AlignCenter);
  layout->addSpacing(10);

  ProductHeading = AddLabel(layout, this, QStringLiteral("Product information:"), "ProductHeading", true);
  AddLabel(layout, this, QStringLiteral("Ostrel"), "ProductMakerLabel");
  AddLabel(layout, this, QStringLiteral("Morvane: paging, scoring and spectral analysis of sleep recordings"),
           "ProductLabel");
  layout->addSpacing(10);

  ContactHeading = AddLabel(layout, this, QStringLiteral("Contact information:"), "ContactHeading", true);
  AddLabel(layout, this, QStringLiteral("Ostrel"), "ContactMakerLabel");
  AddLabel(layout, this, QStringLiteral("Research Software Support"), "ContactLine1");
  AddLabel(layout, this, QStringLiteral("E-mail: support@ostrel.example"), "ContactLine2");
  AddLabel(layout, this, QStringLiteral("Web: https://ostrel.example"), "ContactLine3");
  layout->addStretch(1);
}

void TAboutForm::FormResize() {
  // Resizes only when the size differs, so the resizeEvent its own resize causes finds the size
  // right and stops.
  if (width() != kWidth || height() != kHeight) resize(kWidth, kHeight);
}

void TAboutForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Guarded([this] { FormResize(); });
}

}  // namespace morvane
