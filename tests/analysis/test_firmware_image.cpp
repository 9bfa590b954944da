// Reading esptool's image-info text into the image facts, and the flash address table.
#include <QTest>

#include "analysis/firmware_image.h"
#include "fakes/board_tools.h"
#include "fakes/scoped.h"
#include "fakes/testkit.h"

using rc::Json;

namespace {
// Each use wraps this in a QString first, since two plain literals cannot be joined with + and one
// row replaces a word in it. Table rows follow its column order: index, length, load address, file
// offset, memory types.
const char* kHeader = "Segments Information\n====================\nSegment   Length   Load addr   File offs  Memory types\n"
                      "-------  -------  ----------  ----------  ------------\n";
}

// Qt Test finds the private slots through the meta-object and runs each test once per row of the
// slot that shares its name plus "_data", so renaming one of a pair breaks the link.
class TestFirmwareImage : public QObject {
    Q_OBJECT
private slots:
    // Each record is the complete expected JSON text, so a row pins down which keys are absent,
    // their order and whether a value is a number or a string.
    void parsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("record");  // one line
        // Without input the segment list and its count are still present, while image_flash_layout
        // is left out.
        QTest::newRow("empty") << "" << R"({"segments":[],"segment_count":0})";
        // The end offset is file offset plus length, 0x18 + 0x100 = 0x118, padded to eight hex
        // digits; load_addr and file_offset keep the spelling of the input.
        QTest::newRow("one row")
            << QString(kHeader) + "  0  0x100  0x3c0f0020  0x18  DROM  \n"
            << R"({"segments":[{"index":0,"length":"0x100","length_bytes":256,"load_addr":"0x3c0f0020","file_offset":"0x18","file_offset_bytes":24,"file_end_offset":"0x00000118","memory_types":"DROM"}],"segment_count":1,"image_flash_layout":{"first_segment_offset":"0x00000018","last_segment_end":"0x00000118","segment_data_size":256}})";
        // Segments stay in input order, but the layout takes the lowest offset and the highest
        // end. The size is that span, 0x320 - 0x18 = 776, not the sum of the lengths (768),
        // because 8 bytes lie between 0x118 and 0x120.
        QTest::newRow("two rows, blank line, footer ends the table, small-i heading")
            << QString(kHeader).replace("Information", "information") + "1 0x200 0x1 0x120 IRAM\n\n0 0x100 0x2 0x18 DROM\n"
                   "ESP32-C3 Image Footer\n5 0x1 0x1 0x1 AFTER\n"
            << R"({"segments":[{"index":1,"length":"0x200","length_bytes":512,"load_addr":"0x1","file_offset":"0x120","file_offset_bytes":288,"file_end_offset":"0x00000320","memory_types":"IRAM"},{"index":0,"length":"0x100","length_bytes":256,"load_addr":"0x2","file_offset":"0x18","file_offset_bytes":24,"file_end_offset":"0x00000118","memory_types":"DROM"}],"segment_count":2,"image_flash_layout":{"first_segment_offset":"0x00000018","last_segment_end":"0x00000320","segment_data_size":776}})";
        // Offset B is 2^63, which fits only an unsigned 64-bit number. C would end at 2^64 + 16,
        // and D and E each hold a 17-digit number, so these rows leave no trace in the count or
        // layout. The size is 0x8000000000000010 - 1.
        QTest::newRow("crafted offsets: past 63 bits kept whole, an end past 64 bits or a number too long skipped")
            << QString(kHeader) + "0 0x10 0x0 0x1 A\n1 0x10 0x0 0x8000000000000000 B\n2 0x20 0x0 0xfffffffffffffff0 C\n"
                   "3 0x1 0x0 0x10000000000000000 D\n4 0x10000000000000000 0x0 0x1 E\n"
            << R"({"segments":[{"index":0,"length":"0x10","length_bytes":16,"load_addr":"0x0","file_offset":"0x1","file_offset_bytes":1,"file_end_offset":"0x00000011","memory_types":"A"},{"index":1,"length":"0x10","length_bytes":16,"load_addr":"0x0","file_offset":"0x8000000000000000","file_offset_bytes":9223372036854775808,"file_end_offset":"0x8000000000000010","memory_types":"B"}],"segment_count":2,"image_flash_layout":{"first_segment_offset":"0x00000001","last_segment_end":"0x8000000000000010","segment_data_size":9223372036854775823}})";
        // Labels match in any letter case. The "v" goes from chip revisions only, as esp_idf keeps
        // "v5.2", and the hash keeps its mixed case.
        QTest::newRow("labels: first occurrence, v dropped, checksum only when valid, integers")
            << "IMAGE SIZE: 42 bytes\nChip ID: 9 (ESP32-C3)\nChip ID: 5\nMinimal chip revision: v0.3\nMaximal chip revision: 1.99\n"
               "Checksum: 0x6d (invalid)\nValidation hash: ABCdef12 (valid)\nESP-IDF: v5.2\nCompile time: today\n"
            << R"({"image_size":42,"chip_id":9,"min_chip_revision":"0.3","max_chip_revision":"1.99","validation_hash":"ABCdef12","segments":[],"segment_count":0,"esp_idf":"v5.2","compile_time":"today"})";
        // Image and bootloader versions stay strings although they look numeric, unlike image_size
        // and chip_id above.
        QTest::newRow("valid checksum, header lines")
            << "Detected image type: ESP32-S3\nImage version: 1\nEntry point: 0x40375a1c\nFlash size: 8MB\nFlash freq: 80m\n"
               "Flash mode: DIO\nChecksum: 0x6d (valid)\nBootloader version: 2\n"
            << R"({"detected_chip":"ESP32-S3","image_version":"1","entry_point":"0x40375a1c","flash_size":"8MB","flash_frequency":"80m","flash_mode":"DIO","checksum":"0x6d","segments":[],"segment_count":0,"bootloader_version":"2"})";
    }
    void parsing() {
        QFETCH(QString, text);
        QFETCH(QString, record);
        // Comparing dumped text rather than parsed values makes a changed key order or number type
        // fail too.
        QCOMPARE(QString::fromStdString(rc::parse_esptool_output(text).dump()), record);
    }

    void flash_addresses_data() {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("address");  // "none": not in the table
        QTest::newRow("esp32") << "esp32" << "0x1000";
        QTest::newRow("esp32c2") << "esp32c2" << "0x0000";
        QTest::newRow("esp32c3") << "esp32c3" << "0x0000";
        QTest::newRow("esp32c5") << "esp32c5" << "0x2000";
        QTest::newRow("esp32c6") << "esp32c6" << "0x0000";
        QTest::newRow("esp32h2") << "esp32h2" << "0x0000";
        QTest::newRow("esp32p4") << "esp32p4" << "0x2000";
        QTest::newRow("esp32s2") << "esp32s2" << "0x1000";
        QTest::newRow("esp32s3") << "esp32s3" << "0x0000";
        QTest::newRow("exact chip id only") << "ESP32" << "none";
        QTest::newRow("unknown") << "esp8266" << "none";
    }
    void flash_addresses() {
        QFETCH(QString, chip);
        QFETCH(QString, address);
        QCOMPARE(rc::flash_address_for(chip).value_or("none"), address);
        // Ties the table to the nine chips listed above, so a chip added there without a row here
        // fails.
        QCOMPARE(rc::FLASH_ADDRESSES().size(), std::size_t(9));
    }

    // esptool 5 takes "image-info"; esptool 4 refuses it and is asked again as "image_info".
    void inspection_data() {
        QTest::addColumn<QByteArray>("generation");
        QTest::addColumn<QStringList>("calls");
        // A tab separates the arguments in a recorded call, so the space in the path would show up
        // as a tab if the path were split.
        QTest::newRow("esptool 5") << QByteArray("5") << QStringList{"image-info\t/store/a b.bin"};
        QTest::newRow("esptool 4") << QByteArray("4") << QStringList{"image-info\t/store/a b.bin", "image_info\t/store/a b.bin"};
    }
    void inspection() {
        QFETCH(QByteArray, generation);
        QFETCH(QStringList, calls);
        rc::test::ScopedEnv env({"FAKE_ESPTOOL_GENERATION"});
        qputenv("FAKE_ESPTOOL_GENERATION", generation);
        rc::test::BoardTools tools;
        const rc::ImageInfoResult ok = rc::inspect_with_esptool("/store/a b.bin");
        QVERIFY2(ok.success, qPrintable(ok.output));
        QVERIFY(ok.output.startsWith("esptool v5.0.2\nImage size: 1623456 bytes\n"));
        // Checked before the second inspection, which makes calls of its own.
        QCOMPARE(tools.esptool_calls(), calls);  // the path is one argument
        // The delay of 30 far exceeds the limit of 1.0 passed below, so the call has to give up by
        // itself.
        tools.answer("image-info-hang.bin.delay", "30");
        const rc::ImageInfoResult hung = rc::inspect_with_esptool("/store/hang.bin", 1.0);
        QVERIFY(!hung.success);
        // The reason for a failure arrives in the same output field as the tool's normal text.
        QVERIFY(hung.output.contains("Zeitüberschreitung"));
    }
};

// Runs on a core application without a GUI, so no display is needed and widgets cannot be used
// here.
QTEST_GUILESS_MAIN(TestFirmwareImage)
#include "test_firmware_image.moc"
