#pragma once

#include <QString>
#include <QStringList>

namespace norvan {

// Other systems name their columns in many ways, so a field is found by its normalised header
// keys, tried in order; the first one some column carries wins.
struct ImportFields {
    static inline const QStringList productName{QStringLiteral("DESCRI"),   QStringLiteral("DESCRIPCION"),
                                                QStringLiteral("NOMBRE"),   QStringLiteral("ARTICULO"),
                                                QStringLiteral("PRODUCTO"), QStringLiteral("DENOMINACION"),
                                                QStringLiteral("NAME"),     QStringLiteral("DESCRIPTION")};
    // The name on the old system's buttons.
    static inline const QStringList shortName{
        QStringLiteral("DESCRITPV"),        QStringLiteral("NOMBRETPV"),   QStringLiteral("DESCRICORTA"),
        QStringLiteral("DESCRIPCIONCORTA"), QStringLiteral("NOMBRECORTO"), QStringLiteral("TEXTOTPV")};
    static inline const QStringList family{QStringLiteral("FAMILIA"),   QStringLiteral("CODFAMILIA"),
                                           QStringLiteral("CODFAM"),    QStringLiteral("FAM"),
                                           QStringLiteral("CATEGORIA"), QStringLiteral("GRUPO"),
                                           QStringLiteral("SECCION")};
    static inline const QStringList code{
        QStringLiteral("CODIGO"),     QStringLiteral("COD"),         QStringLiteral("CODART"),
        QStringLiteral("CODARTI"),    QStringLiteral("CODARTICULO"), QStringLiteral("CODIGOARTICULO"),
        QStringLiteral("REFERENCIA"), QStringLiteral("REF"),         QStringLiteral("PLU"),
        QStringLiteral("IDARTICULO"), QStringLiteral("ID")};
    static inline const QStringList format{QStringLiteral("FORMATO"), QStringLiteral("VARIANTE"),
                                           QStringLiteral("PROPORCION"), QStringLiteral("TAMANO")};
    static inline const QStringList barcode{QStringLiteral("CBARRAS"),      QStringLiteral("CODBARRAS"),
                                            QStringLiteral("CODIGOBARRAS"), QStringLiteral("EAN"),
                                            QStringLiteral("EAN13"),        QStringLiteral("BARCODE")};
    static inline const QStringList vat{
        QStringLiteral("IVAVEN"),   QStringLiteral("IVAVENTA"), QStringLiteral("IVA"),
        QStringLiteral("TIPOIVA"),  QStringLiteral("PORCIVA"),  QStringLiteral("PORCENTAJEIVA"),
        QStringLiteral("IMPUESTO"), QStringLiteral("VAT"),      QStringLiteral("TAX")};
    static inline const QStringList cost{QStringLiteral("PUCOM"),   QStringLiteral("PRECIOCOMPRA"),
                                         QStringLiteral("PCOMPRA"), QStringLiteral("COSTE"),
                                         QStringLiteral("COSTO"),   QStringLiteral("PMCOM")};
    static inline const QStringList discontinued{QStringLiteral("BAJA"), QStringLiteral("OBSOLETO"),
                                                 QStringLiteral("DESCATALOGADO"),
                                                 QStringLiteral("BLOQUEADO")};
    static inline const QStringList active{QStringLiteral("ACTIVO"), QStringLiteral("ALTA")};
    static inline const QStringList familyCode{QStringLiteral("CODIGO"), QStringLiteral("COD"),
                                               QStringLiteral("CODFAMILIA"), QStringLiteral("ID")};
    static inline const QStringList familyName{QStringLiteral("DESCRI"), QStringLiteral("DESCRIPCION"),
                                               QStringLiteral("NOMBRE")};
    // Marks of a customer or company table, which is never a family table.
    static inline const QStringList partyMarks{QStringLiteral("CIF"), QStringLiteral("NIF"),
                                               QStringLiteral("DNI"), QStringLiteral("RSOCIAL"),
                                               QStringLiteral("NCOMERCIAL")};

    // A key of one of the lists above.
    static bool isAlias(const QString& key);
    // Price columns go by pattern rather than alias: PVP, TARIFA2, PVPCI, PVPIVA…
    static bool isPrice(const QString& key);
    // A price column whose price includes VAT.
    static bool isGrossPrice(const QString& key);
};

// The key of a header: upper case, Spanish accents folded, only A–Z and 0–9 kept.
QString normalizeHeader(const QString& text);

} // namespace norvan
