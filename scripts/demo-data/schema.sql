-- The demo's two databases, in the shapes the hospital system and the laboratory gateway use. Thai text in tis620.
DROP DATABASE IF EXISTS @KOVRA_DB@;
CREATE DATABASE @KOVRA_DB@ CHARACTER SET tis620 COLLATE tis620_thai_ci;
USE @KOVRA_DB@;
CREATE TABLE opdconfig (hospitalcode VARCHAR(5) NOT NULL PRIMARY KEY, hospitalname VARCHAR(150));
INSERT INTO opdconfig VALUES ('11053', 'โรงพยาบาลสาธิตเมืองใหม่');
CREATE TABLE lab_lis_track (lab_lis_track_id INT NOT NULL PRIMARY KEY, lab_order_number VARCHAR(15),
    lab_lis_track_type VARCHAR(50), lab_lis_track_datetime DATETIME, gateway_flag CHAR(1), KEY ix_flag (gateway_flag));
CREATE TABLE lab_head (lab_order_number INT NOT NULL PRIMARY KEY, vn VARCHAR(13), hn VARCHAR(9), order_date DATE,
    order_time TIME, doctor_code VARCHAR(7), form_name VARCHAR(150), receive_status CHAR(1), report_date DATETIME,
    lab_receive_number INT, confirm_report CHAR(1));
CREATE TABLE lab_order (lab_order_number INT NOT NULL, lab_items_code INT NOT NULL, lab_order_result VARCHAR(255),
    confirm CHAR(1), lab_items_normal_value_ref VARCHAR(100), PRIMARY KEY (lab_order_number, lab_items_code));
CREATE TABLE doctor (code VARCHAR(7) NOT NULL PRIMARY KEY, name VARCHAR(150), licenseno VARCHAR(20), active CHAR(1));
INSERT INTO doctor VALUES ('D001', 'นพ. สมชาย ใจดี', 'ว12345', 'Y'), ('D002', 'พญ. สุดา รักษาดี', 'ว23456', 'Y'),
    ('D003', 'นพ. ประเสริฐ วงศ์ไทย', 'ว34567', 'Y');
CREATE TABLE lab_items (lab_items_code INT NOT NULL PRIMARY KEY, lab_items_name VARCHAR(150),
    lab_items_unit VARCHAR(50), lab_items_normal_value VARCHAR(100), lab_items_group INT);
INSERT INTO lab_items VALUES (101, 'น้ำตาลในเลือด (FBS)', 'mg/dL', '70-100', 1), (102, 'HbA1c', '%', '4.0-6.0', 1),
    (103, 'ครีเอตินิน', 'mg/dL', '0.6-1.2', 2), (104, 'ไขมันคอเลสเตอรอล', 'mg/dL', '<200', 2),
    (105, 'ตรวจปัสสาวะ', '-', 'ปกติ', 3);
CREATE TABLE lab_entry_log (log_number INT NOT NULL PRIMARY KEY, lab_order_number INT, log_date_time DATETIME,
    old_delta LONGTEXT, new_delta LONGTEXT);
CREATE TABLE opdscreen (vn VARCHAR(13) NOT NULL PRIMARY KEY, hn VARCHAR(9), bps DOUBLE, bpd DOUBLE, pulse DOUBLE,
    temperature DOUBLE, bw DOUBLE, height DOUBLE, fbs DOUBLE, creatinine DOUBLE, cholesterol DOUBLE, hba1c DOUBLE);
-- sys_lab_code_id: 2 fbs, 3 creatinine, 4 cholesterol, 17 hba1c (the urine test has no screening value)
CREATE TABLE sys_lab_link (lab_items_code INT NOT NULL PRIMARY KEY, sys_lab_code_id INT);
INSERT INTO sys_lab_link VALUES (101, 2), (102, 17), (103, 3), (104, 4);
CREATE TABLE serial (name VARCHAR(150) NOT NULL PRIMARY KEY, serial_no INT);
INSERT INTO serial VALUES ('lab_receive_number', 5000), ('lab_log_number', 0);

DROP DATABASE IF EXISTS @GATEWAY_DB@;
CREATE DATABASE @GATEWAY_DB@ CHARACTER SET tis620 COLLATE tis620_thai_ci;
USE @GATEWAY_DB@;
CREATE TABLE lab_lis_track (lab_lis_track_id INT NOT NULL PRIMARY KEY, lab_order_number INT,
    lab_lis_track_type VARCHAR(50), lab_lis_track_datetime DATETIME, gateway_flag CHAR(1), lab_lis_accept_number INT);
CREATE TABLE login_lab_lis_track (lab_lis_track_id INT NOT NULL PRIMARY KEY, lab_order_number INT,
    lab_lis_track_type VARCHAR(50), lab_lis_track_datetime DATETIME, gateway_flag CHAR(1), lab_lis_accept_number INT);
CREATE TABLE lab_head (lab_order_number INT NOT NULL PRIMARY KEY, vn VARCHAR(13), hn VARCHAR(9), order_date DATE,
    order_time TIME, doctor_code VARCHAR(7), form_name VARCHAR(150), lis_status VARCHAR(20), receive_flag INT,
    cancel_datetime DATETIME, report_date DATETIME, lab_receive_number INT, confirm_report CHAR(1));
CREATE TABLE lab_order (lab_order_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, lab_order_number INT,
    lab_items_code INT, lab_order_result VARCHAR(255), normal_value VARCHAR(100), confirm CHAR(1),
    lis_order_status VARCHAR(20));
CREATE TABLE doctor (code VARCHAR(7) NOT NULL PRIMARY KEY, name VARCHAR(150), licenseno VARCHAR(20));
CREATE TABLE lab_items (lab_items_code INT NOT NULL PRIMARY KEY, lab_items_name VARCHAR(150),
    lab_items_unit VARCHAR(50), lab_items_normal_value VARCHAR(100), Lab_Items_Group INT);
