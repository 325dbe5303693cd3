<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="th_TH">
<context>
    <name>ConfigurationStore</name>
    <message>
        <source>server name</source>
        <translation>ชื่อเซิร์ฟเวอร์</translation>
    </message>
    <message>
        <source>database name</source>
        <translation>ชื่อฐานข้อมูล</translation>
    </message>
    <message>
        <source>user name</source>
        <translation>ชื่อผู้ใช้</translation>
    </message>
    <message>
        <source>password</source>
        <translation>รหัสผ่าน</translation>
    </message>
    <message>
        <source>track date</source>
        <translation>วันที่เริ่มติดตาม</translation>
    </message>
    <message>
        <source>The %1 of the %2 connection</source>
        <translation>%1 ของการเชื่อมต่อ %2</translation>
    </message>
    <message>
        <source> begins with a blank. </source>
        <translation> ขึ้นต้นด้วยช่องว่าง </translation>
    </message>
    <message>
        <source> ends with a blank. </source>
        <translation> ลงท้ายด้วยช่องว่าง </translation>
    </message>
    <message>
        <source>A user name, password or database name may not begin or end with a blank: it cannot be seen in the box, it is nearly always typed or pasted by mistake, and older versions of the program drop a leading blank when they read the file. Remove it and press OK again.</source>
        <translation>ชื่อผู้ใช้ รหัสผ่าน และชื่อฐานข้อมูล ต้องไม่ขึ้นต้นหรือลงท้ายด้วยช่องว่าง เพราะมองไม่เห็นในช่องกรอก มักเกิดจากการพิมพ์หรือวางผิด และโปรแกรมรุ่นเก่าจะตัดช่องว่างด้านหน้าทิ้งเมื่ออ่านแฟ้ม กรุณาลบช่องว่างออกแล้วกด ตกลง อีกครั้ง</translation>
    </message>
    <message>
        <source> holds a line break or another control character, which the configuration file cannot keep.</source>
        <translation> มีการขึ้นบรรทัดใหม่หรืออักขระควบคุมอื่น ซึ่งแฟ้มตั้งค่าเก็บไว้ไม่ได้</translation>
    </message>
    <message>
        <source>The %1 of the %2 connection would not read back from &quot;%3&quot; as entered; nothing was saved.</source>
        <translation>%1 ของการเชื่อมต่อ %2 จะอ่านกลับจาก &quot;%3&quot; ได้ไม่ตรงกับที่กรอก จึงยังไม่ได้บันทึกสิ่งใด</translation>
    </message>
    <message>
        <source>SSL mode</source>
        <translation>โหมด SSL</translation>
    </message>
    <message>
        <source>SSL CA file</source>
        <translation>ไฟล์ CA ของ SSL</translation>
    </message>
    <message>
        <source>SSL certificate file</source>
        <translation>ไฟล์ใบรับรอง SSL</translation>
    </message>
    <message>
        <source>SSL key file</source>
        <translation>ไฟล์คีย์ SSL</translation>
    </message>
</context>
<context>
    <name>PassTexts</name>
    <message>
        <source>Working process (%1)</source>
        <translation>การทำงาน (%1)</translation>
    </message>
    <message>
        <source> (%1) %2 of %3 Tables</source>
        <translation> (%1) ตารางที่ %2 จาก %3</translation>
    </message>
    <message>
        <source>  %1 / %2 records</source>
        <translation>  %1 / %2 ระเบียน</translation>
    </message>
    <message>
        <source>Data file.. %1</source>
        <translation>แฟ้มข้อมูล.. %1</translation>
    </message>
</context>
<context>
    <name>QFileDialog</name>
    <message>
        <source>Look in:</source>
        <translation>ค้นหาใน:</translation>
    </message>
    <message>
        <source>File &amp;name:</source>
        <translation>ชื่อแฟ้ม (&amp;N):</translation>
    </message>
    <message>
        <source>Files of type:</source>
        <translation>ชนิดแฟ้ม:</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>เปิด (&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>บันทึก (&amp;S)</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>ตกลง</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>ยกเลิก</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>ปิด</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>ใช่ (&amp;Y)</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>ไม่ใช่ (&amp;N)</translation>
    </message>
</context>
<context>
    <name>kgw::ui::NavigatorBar</name>
    <message>
        <source>First</source>
        <translation>แรกสุด</translation>
    </message>
    <message>
        <source>Prior</source>
        <translation>ก่อนหน้า</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>ถัดไป</translation>
    </message>
    <message>
        <source>Last</source>
        <translation>ท้ายสุด</translation>
    </message>
    <message>
        <source>Insert</source>
        <translation>เพิ่ม</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>ลบ</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>แก้ไข</translation>
    </message>
    <message>
        <source>Post</source>
        <translation>บันทึก</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>ยกเลิก</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>ยืนยัน</translation>
    </message>
    <message>
        <source>Delete record?</source>
        <translation>ลบระเบียนนี้หรือไม่?</translation>
    </message>
</context>
<context>
    <name>kgw::ui::TEventTestDialog</name>
    <message>
        <source>insert</source>
        <translation>เพิ่ม</translation>
    </message>
    <message>
        <source>update</source>
        <translation>แก้ไข</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>ลบ</translation>
    </message>
    <message>
        <source>passed over</source>
        <translation>ข้าม</translation>
    </message>
    <message>
        <source>%1 tracking row %2</source>
        <translation>แถวติดตาม %2 ฝั่ง %1</translation>
    </message>
    <message>
        <source>%1, no lab order number</source>
        <translation>%1 ไม่มีเลขที่ใบสั่งแล็บ</translation>
    </message>
    <message>
        <source>%1, lab order number %2</source>
        <translation>%1 เลขที่ใบสั่งแล็บ %2</translation>
    </message>
    <message>
        <source>%1: the rows below would be written (a test: nothing was written).</source>
        <translation>%1: จะเขียนแถวด้านล่างนี้ (เป็นการทดสอบ ยังไม่ได้เขียนสิ่งใด)</translation>
    </message>
    <message>
        <source>%1: nothing would be written.</source>
        <translation>%1: จะไม่มีการเขียนข้อมูลใด</translation>
    </message>
    <message>
        <source>
The row would stay pending: </source>
        <translation>
แถวนี้จะยังค้างอยู่: </translation>
    </message>
    <message>
        <source>
The row would then be marked done.</source>
        <translation>
จากนั้นแถวนี้จะถูกทำเครื่องหมายว่าเสร็จแล้ว</translation>
    </message>
    <message>
        <source>Test on event</source>
        <translation>ทดสอบกับเหตุการณ์</translation>
    </message>
    <message>
        <source>Kovra lab_lis_track (order to the gateway)</source>
        <translation>Kovra lab_lis_track (ส่งใบสั่งไป gateway)</translation>
    </message>
    <message>
        <source>Gateway login_lab_lis_track (results to Kovra)</source>
        <translation>Gateway login_lab_lis_track (ส่งผลกลับ Kovra)</translation>
    </message>
    <message>
        <source>Tracking table</source>
        <translation>ตารางติดตาม</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a tracking id (a whole number)</source>
        <translation>&apos;%1&apos; ไม่ใช่เลขที่แถวติดตาม (ต้องเป็นจำนวนเต็ม)</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>การทำงาน</translation>
    </message>
    <message>
        <source>Table</source>
        <translation>ตาราง</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>เหตุผล</translation>
    </message>
</context>
<context>
    <name>kgw::ui::TEventsDialog</name>
    <message>
        <source>Kovra → gateway</source>
        <translation>Kovra → gateway</translation>
    </message>
    <message>
        <source>gateway → Kovra</source>
        <translation>gateway → Kovra</translation>
    </message>
    <message>
        <source>pending</source>
        <translation>รอส่ง</translation>
    </message>
    <message>
        <source>failing</source>
        <translation>ล้มเหลว</translation>
    </message>
    <message>
        <source>parked</source>
        <translation>พักไว้</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>รายการค้าง</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>ทิศทาง</translation>
    </message>
    <message>
        <source>Tracking id</source>
        <translation>เลขที่แถวติดตาม</translation>
    </message>
    <message>
        <source>Lab order number</source>
        <translation>เลขที่ใบสั่งแล็บ</translation>
    </message>
    <message>
        <source>State</source>
        <translation>สถานะ</translation>
    </message>
    <message>
        <source>Attempts</source>
        <translation>จำนวนครั้ง</translation>
    </message>
    <message>
        <source>Last error</source>
        <translation>ข้อผิดพลาดล่าสุด</translation>
    </message>
    <message>
        <source>Last failure</source>
        <translation>ล้มเหลวล่าสุดเมื่อ</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>ลองใหม่</translation>
    </message>
    <message>
        <source>Park</source>
        <translation>พักไว้</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>ปิด</translation>
    </message>
</context>
<context>
    <name>kgw::ui::TFormMainApplication</name>
    <message>
        <source>Flat Transfer</source>
        <translation>รับส่งข้อมูล</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>สถานะ</translation>
    </message>
    <message>
        <source> Controller </source>
        <translation> ควบคุม </translation>
    </message>
    <message>
        <source>&amp;Mapping</source>
        <translation>จับคู่ข้อมูล (&amp;M)</translation>
    </message>
    <message>
        <source>&amp;Configuration</source>
        <translation>ตั้งค่า (&amp;C)</translation>
    </message>
    <message>
        <source>S&amp;top</source>
        <translation>หยุด (&amp;T)</translation>
    </message>
    <message>
        <source>C&amp;lear Log</source>
        <translation>ล้างบันทึก (&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Events</source>
        <translation>รายการค้าง (&amp;E)</translation>
    </message>
    <message>
        <source>Timer</source>
        <translation>รอบเวลา</translation>
    </message>
    <message>
        <source>Sec.</source>
        <translation>วินาที</translation>
    </message>
    <message>
        <source> Database Infomation </source>
        <translation> ข้อมูลฐานข้อมูล </translation>
    </message>
    <message>
        <source>Kovra DB Server </source>
        <translation>เซิร์ฟเวอร์ Kovra </translation>
    </message>
    <message>
        <source>Kovra DB Name </source>
        <translation>ฐานข้อมูล Kovra </translation>
    </message>
    <message>
        <source>Gateway DB Server </source>
        <translation>เซิร์ฟเวอร์ Gateway </translation>
    </message>
    <message>
        <source>Gateway DB Name </source>
        <translation>ฐานข้อมูล Gateway </translation>
    </message>
    <message>
        <source>Error Logging</source>
        <translation>บันทึกข้อผิดพลาด</translation>
    </message>
    <message>
        <source> Working process </source>
        <translation> การทำงาน </translation>
    </message>
    <message>
        <source>Error</source>
        <translation>ข้อผิดพลาด</translation>
    </message>
    <message>
        <source>Start .. (%1)</source>
        <translation>เริ่ม .. (%1)</translation>
    </message>
    <message>
        <source>Start .. (waiting for connection)</source>
        <translation>เริ่ม .. (รอการเชื่อมต่อ)</translation>
    </message>
    <message>
        <source>The gateway is running: closing the window stops its passes.

Stop the passes and close?</source>
        <translation>Gateway กำลังทำงานอยู่ การปิดหน้าต่างจะหยุดการรับส่งข้อมูล

หยุดการทำงานและปิดหน้าต่างหรือไม่?</translation>
    </message>
    <message>
        <source>Closing: finishing the current record...</source>
        <translation>กำลังปิด: รอให้ระเบียนที่ทำอยู่เสร็จก่อน...</translation>
    </message>
    <message>
        <source>Not Connect.</source>
        <translation>ยังไม่เชื่อมต่อ</translation>
    </message>
    <message>
        <source>Reconnect...</source>
        <translation>กำลังเชื่อมต่อใหม่...</translation>
    </message>
    <message>
        <source>Connected.</source>
        <translation>เชื่อมต่อแล้ว</translation>
    </message>
    <message>
        <source>Disconnected. Try Reconnect...</source>
        <translation>ขาดการเชื่อมต่อ กำลังลองใหม่...</translation>
    </message>
    <message>
        <source>&amp;Start Process</source>
        <translation>เริ่มทำงาน (&amp;S)</translation>
    </message>
</context>
<context>
    <name>kgw::ui::TFormSQLPopUp</name>
    <message>
        <source>SQL Editor</source>
        <translation>แก้ไข SQL</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ตกลง</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>ยกเลิก</translation>
    </message>
</context>
<context>
    <name>kgw::ui::TMappingCheckDialog</name>
    <message>
        <source>Check</source>
        <translation>ตรวจสอบ</translation>
    </message>
    <message>
        <source>Finding</source>
        <translation>ผลตรวจ</translation>
    </message>
    <message>
        <source>Table.Column</source>
        <translation>ตาราง.คอลัมน์</translation>
    </message>
    <message>
        <source>What</source>
        <translation>รายละเอียด</translation>
    </message>
    <message>
        <source>error</source>
        <translation>ผิดพลาด</translation>
    </message>
    <message>
        <source>warning</source>
        <translation>คำเตือน</translation>
    </message>
    <message>
        <source>%1 active table mappings checked: %2 errors, %3 warnings.</source>
        <translation>ตรวจการจับคู่ตารางที่ใช้งาน %1 รายการ: ผิดพลาด %2 รายการ คำเตือน %3 รายการ</translation>
    </message>
    <message>
        <source>The mappings could not be checked: </source>
        <translation>ตรวจสอบการจับคู่ไม่ได้: </translation>
    </message>
</context>
<context>
    <name>kgw::ui::TformConfiguration</name>
    <message>
        <source>Configuration</source>
        <translation>ตั้งค่า</translation>
    </message>
    <message>
        <source>Kovra Connection</source>
        <translation>การเชื่อมต่อ Kovra</translation>
    </message>
    <message>
        <source>Gateway Connection</source>
        <translation>การเชื่อมต่อ Gateway</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ตกลง</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>ยกเลิก</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>แสดง</translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation>ทดสอบการเชื่อมต่อ</translation>
    </message>
    <message>
        <source>DB Server :</source>
        <translation>เซิร์ฟเวอร์ :</translation>
    </message>
    <message>
        <source>DB Name :</source>
        <translation>ฐานข้อมูล :</translation>
    </message>
    <message>
        <source>UserName :</source>
        <translation>ชื่อผู้ใช้ :</translation>
    </message>
    <message>
        <source>Password :</source>
        <translation>รหัสผ่าน :</translation>
    </message>
    <message>
        <source>Track Date</source>
        <translation>วันที่เริ่มติดตาม</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>ข้อผิดพลาด</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>คำเตือน</translation>
    </message>
    <message>
        <source>Save Configuration Success.</source>
        <translation>บันทึกการตั้งค่าเรียบร้อยแล้ว</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>แจ้งให้ทราบ</translation>
    </message>
    <message>
        <source>Connection Success.</source>
        <translation>เชื่อมต่อสำเร็จ</translation>
    </message>
    <message>
        <source>(not set)</source>
        <translation>(ไม่ได้กำหนด)</translation>
    </message>
    <message>
        <source>SSL Mode :</source>
        <translation>โหมด SSL :</translation>
    </message>
    <message>
        <source>SSL CA :</source>
        <translation>CA ของ SSL :</translation>
    </message>
    <message>
        <source>SSL Certificate :</source>
        <translation>ใบรับรอง SSL :</translation>
    </message>
    <message>
        <source>SSL Key :</source>
        <translation>คีย์ SSL :</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Choose a PEM file</source>
        <translation>เลือกไฟล์ PEM</translation>
    </message>
    <message>
        <source>PEM file</source>
        <translation>ไฟล์ PEM</translation>
    </message>
    <message>
        <source>PEM files (*.pem *.crt *.key);;All files (*)</source>
        <translation>ไฟล์ PEM (*.pem *.crt *.key);;ทุกไฟล์ (*)</translation>
    </message>
    <message>
        <source>from the password file</source>
        <translation>จากไฟล์รหัสผ่าน</translation>
    </message>
    <message>
        <source>Password from the file %1 (PASSWORD_FILE)</source>
        <translation>รหัสผ่านจากไฟล์ %1 (PASSWORD_FILE)</translation>
    </message>
</context>
<context>
    <name>kgw::ui::TformMappingFields</name>
    <message>
        <source>Source FieldName</source>
        <translation>ฟิลด์ต้นทาง</translation>
    </message>
    <message>
        <source>Target FieldName</source>
        <translation>ฟิลด์ปลายทาง</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>ลำดับ</translation>
    </message>
    <message>
        <source>ASync</source>
        <translation>ส่งกลับ</translation>
    </message>
    <message>
        <source>Locate Field</source>
        <translation>ฟิลด์คีย์ค้นหา</translation>
    </message>
    <message>
        <source>Track Transfer</source>
        <translation>ติดตามการส่ง</translation>
    </message>
    <message>
        <source>Track ASync</source>
        <translation>ติดตามการส่งกลับ</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ตกลง</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>ยกเลิก</translation>
    </message>
    <message>
        <source>Condition Setting</source>
        <translation>ตั้งเงื่อนไข</translation>
    </message>
    <message>
        <source>Auto Generate Field Name</source>
        <translation>สร้างชื่อฟิลด์อัตโนมัติ</translation>
    </message>
    <message>
        <source>Clear None Map Field</source>
        <translation>ลบฟิลด์ที่ไม่ได้จับคู่</translation>
    </message>
    <message>
        <source>Test on event…</source>
        <translation>ทดสอบกับเหตุการณ์…</translation>
    </message>
    <message>
        <source> The field mappings are shown read-only: they can be changed here once the columns of both tables can be read.</source>
        <translation> แสดงการจับคู่ฟิลด์แบบอ่านอย่างเดียว จะแก้ไขได้เมื่ออ่านคอลัมน์ของทั้งสองตารางได้</translation>
    </message>
    <message>
        <source>The field mappings stored for this table mapping cannot be read (%1). They are kept unless field mappings are entered here and saved with OK.</source>
        <translation>อ่านการจับคู่ฟิลด์ที่เก็บไว้ของการจับคู่ตารางนี้ไม่ได้ (%1) ข้อมูลเดิมจะถูกเก็บไว้ เว้นแต่จะกรอกการจับคู่ฟิลด์ใหม่ที่นี่แล้วกด ตกลง</translation>
    </message>
    <message>
        <source>The %1 rows of field mapping %2 (%3) cannot be read (%4). They are kept as stored and cannot be changed here.</source>
        <translation>อ่านแถว %1 ของการจับคู่ฟิลด์ที่ %2 (%3) ไม่ได้ (%4) ข้อมูลเดิมจะถูกเก็บไว้และแก้ไขที่นี่ไม่ได้</translation>
    </message>
    <message>
        <source> The field mappings are unchanged.</source>
        <translation> การจับคู่ฟิลด์ไม่เปลี่ยนแปลง</translation>
    </message>
    <message>
        <source>Replace %1 field mappings and their track rows?</source>
        <translation>แทนที่การจับคู่ฟิลด์ %1 รายการพร้อมแถวติดตามหรือไม่?</translation>
    </message>
    <message>
        <source>Discard the unsaved changes to the field mappings?</source>
        <translation>ทิ้งการแก้ไขการจับคู่ฟิลด์ที่ยังไม่ได้บันทึกหรือไม่?</translation>
    </message>
    <message>
        <source>The columns of the %1 table %2 cannot be read: %3</source>
        <translation>อ่านคอลัมน์ของตาราง %2 ฝั่ง %1 ไม่ได้: %3</translation>
    </message>
</context>
<context>
    <name>kgw::ui::TformMappingTables</name>
    <message>
        <source>No.</source>
        <translation>ลำดับ</translation>
    </message>
    <message>
        <source>Source Table Name</source>
        <translation>ตารางต้นทาง</translation>
    </message>
    <message>
        <source>Target Table Name</source>
        <translation>ตารางปลายทาง</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>ใช้งาน</translation>
    </message>
    <message>
        <source>Fields Mapping</source>
        <translation>จับคู่ฟิลด์</translation>
    </message>
    <message>
        <source>Source Condition</source>
        <translation>เงื่อนไขต้นทาง</translation>
    </message>
    <message>
        <source>Target Condition</source>
        <translation>เงื่อนไขปลายทาง</translation>
    </message>
    <message>
        <source>Mapping Tables</source>
        <translation>จับคู่ตาราง</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ตกลง</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>ยกเลิก</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>ตรวจสอบ</translation>
    </message>
    <message>
        <source>Import…</source>
        <translation>นำเข้า…</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>ส่งออก…</translation>
    </message>
    <message>
        <source>Discard the unsaved changes to the mappings?</source>
        <translation>ทิ้งการแก้ไขการจับคู่ที่ยังไม่ได้บันทึกหรือไม่?</translation>
    </message>
    <message>
        <source>Mapping Fields (%1 &lt;--&gt; %2)</source>
        <translation>จับคู่ฟิลด์ (%1 &lt;--&gt; %2)</translation>
    </message>
    <message>
        <source>Export Mappings</source>
        <translation>ส่งออกการจับคู่</translation>
    </message>
    <message>
        <source>Import Mappings</source>
        <translation>นำเข้าการจับคู่</translation>
    </message>
    <message>
        <source>JSON files (*.json)</source>
        <translation>แฟ้ม JSON (*.json)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>ทุกแฟ้ม (*)</translation>
    </message>
    <message>
        <source>Cannot read &apos;%1&apos;: %2</source>
        <translation>อ่าน &apos;%1&apos; ไม่ได้: %2</translation>
    </message>
    <message>
        <source>The mappings in &apos;%1&apos; were not imported.
%2</source>
        <translation>ไม่ได้นำเข้าการจับคู่จาก &apos;%1&apos;
%2</translation>
    </message>
    <message>
        <source>Replace the %1 table mappings shown with the %2 in &apos;%3&apos;?</source>
        <translation>แทนที่การจับคู่ตาราง %1 รายการที่แสดงอยู่ด้วย %2 รายการใน &apos;%3&apos; หรือไม่?</translation>
    </message>
    <message>
        <source>There are no mappings to export: the mapping file could not be read.</source>
        <translation>ไม่มีการจับคู่ให้ส่งออก เพราะอ่านแฟ้มการจับคู่ไม่ได้</translation>
    </message>
    <message>
        <source>Cannot write &apos;%1&apos;: %2</source>
        <translation>เขียน &apos;%1&apos; ไม่ได้: %2</translation>
    </message>
    <message>
        <source>Exported %1 table mappings to &apos;%2&apos;.</source>
        <translation>ส่งออกการจับคู่ตาราง %1 รายการไปที่ &apos;%2&apos; แล้ว</translation>
    </message>
</context>
</TS>
