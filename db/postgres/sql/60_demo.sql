-- Demo data of a given size, generated set-based and deterministically: every choice is
-- taken from a hash of the row number (hashint8extended), never from random().
-- Variables: scale (1 = about 1000 stays and 10^5 cost lines; 100 = 10^5 stays and about
-- 10^7 cost lines), base_date ('YYYYMMDD', the demo's "today"), hospital_id.
-- Run as the schema owner after 50_reference.sql, in one session with the files that
-- continue it (62_demo_outpatient.sql, 64_demo_settlements.sql, 66_demo_rights.sql), which
-- use its temporary functions and tables.
\set ON_ERROR_STOP 1
SET work_mem = '256MB';
SET synchronous_commit = off;

-- h(i, s): a non-negative pseudo-random number for row i and purpose s.
CREATE FUNCTION pg_temp.h(i numeric, s bigint) RETURNS bigint
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$ SELECT hashint8extended(i::bigint, s) & 9223372036854775807 $$;
-- d(base, k): the date k days before base, as 'YYYYMMDD'.
CREATE FUNCTION pg_temp.d(base date, k bigint) RETURNS varchar
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$ SELECT to_char(base - k::int, 'YYYYMMDD') $$;
-- A Chinese person name and its pinyin initials.
CREATE FUNCTION pg_temp.xm(i bigint) RETURNS varchar
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT substr('王李张刘陈杨黄赵吴周徐孙马朱胡郭何林罗高郑梁谢宋唐许韩冯邓曹', (pg_temp.h(i, 11) % 30)::int + 1, 1)
      || substr('伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华建国文辉玉兰志红海波鹏飞斌宇浩凯', (pg_temp.h(i, 12) % 40)::int + 1, 1)
      || CASE WHEN pg_temp.h(i, 13) % 3 = 0 THEN ''
              ELSE substr('伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华建国文辉玉兰志红海波鹏飞斌宇浩凯', (pg_temp.h(i, 14) % 40)::int + 1, 1) END
$$;
CREATE FUNCTION pg_temp.py(i bigint) RETURNS varchar
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT substr('WLZLCYHZWZXSMZHGHLLGZLXSTXHFDC', (pg_temp.h(i, 11) % 30)::int + 1, 1)
      || substr('WFNMJLQLJYYYJJTMCXXPGGYHJGWHYLZHHBPFBYHK', (pg_temp.h(i, 12) % 40)::int + 1, 1)
      || CASE WHEN pg_temp.h(i, 13) % 3 = 0 THEN ''
              ELSE substr('WFNMJLQLJYYYJJTMCXXPGGYHJGWHYLZHHBPFBYHK', (pg_temp.h(i, 14) % 40)::int + 1, 1) END
$$;

CREATE TEMP TABLE demo_cfg AS
SELECT :scale::int AS scale, to_date(:'base_date', 'YYYYMMDD') AS base,
       1000 * :scale::int AS stays, 700 * :scale::int AS patients, 10000 * :scale::int AS visits;

-- ---------------------------------------------------------------- code tables
INSERT INTO BM_BRFBB0 (FBBH00, FBMC00) VALUES (1, '自费'), (2, '公费'), (3, '医保'), (4, '新农合');

INSERT INTO IC_YBBRLB (YBLB00, YBMC00, FBBH00, YBZXLB) VALUES
  ('01', '市医保中心', 3, '01'), ('0101', '市职工医保', 3, '01'), ('0102', '市居民医保', 3, '01'),
  ('02', '省医保中心', 3, '02'), ('0201', '省直职工医保', 3, '02'),
  ('03', '异地就医结算中心', 3, '03'), ('0301', '异地就医', 3, '03');

INSERT INTO BM_YBBRLB (YBZXLB, FBBH00, YBBRLB, BRLBMC) VALUES
  ('01', 3, '11', '在职职工'), ('01', 3, '21', '退休人员'), ('01', 3, '31', '城乡居民'),
  ('02', 3, '11', '在职职工'), ('02', 3, '21', '退休人员'), ('02', 3, '41', '离休干部'),
  ('03', 3, '11', '异地职工'), ('03', 3, '31', '异地居民');

INSERT INTO BM_TSBZ00 (TSBZBH, TSBZMC) VALUES
  ('M01', '恶性肿瘤门诊放化疗'), ('M02', '尿毒症透析'), ('M03', '器官移植抗排异'),
  ('M04', '糖尿病'), ('M05', '高血压病'), ('M06', '冠心病'), ('M07', '慢性阻塞性肺疾病');

-- Charge items: id, code, name, spec, unit, price, self-pay ratio, category, pinyin.
INSERT INTO BM_YYSFXM (SFXMID, BH0000, XMMC00, XMGG00, XMDW00, XMDJ00, ZFBL00, XMLB00, YPBZ00, PYSM00)
SELECT v.id, '11' || lpad(v.id::text, 7, '0'), v.mc, v.gg, v.dw, v.dj, v.zf, v.lb, v.yp, lower(v.py)
  FROM (VALUES
    (1001, '普通病房床位费', '三人间', '日', 30.00, 0.0, '床位费', '0', 'PTBFCWF'),
    (1002, '一级护理', '', '日', 25.00, 0.0, '护理费', '0', 'YJHL'),
    (1003, '住院诊查费', '', '日', 12.00, 0.0, '诊查费', '0', 'ZYZCF'),
    (1004, '二级护理', '', '日', 15.00, 0.0, '护理费', '0', 'EJHL'),
    (1011, '常规心电图检查', '十二导联', '次', 25.00, 0.0, '检查费', '0', 'CGXDTJC'),
    (1012, '胸部X线摄影', '正侧位', '次', 80.00, 0.0, '检查费', '0', 'XBXXSY'),
    (1013, '腹部彩色多普勒超声', '肝胆胰脾', '次', 180.00, 0.1, '检查费', '0', 'FBCSDPLCS'),
    (1014, '头颅CT平扫', '', '次', 260.00, 0.1, '检查费', '0', 'TLCTPS'),
    (1015, '胸部CT平扫', '', '次', 260.00, 0.1, '检查费', '0', 'XBCTPS'),
    (1016, '腰椎磁共振平扫', '', '次', 650.00, 0.2, '检查费', '0', 'YZCGZPS'),
    (1017, '动态心电图', '24小时', '次', 180.00, 0.1, '检查费', '0', 'DTXDT'),
    (1018, '电子胃镜检查', '', '次', 300.00, 0.1, '检查费', '0', 'DZWJJC'),
    (1021, '血常规', '五分类', '次', 20.00, 0.0, '化验费', '0', 'XCG'),
    (1022, '尿常规', '', '次', 10.00, 0.0, '化验费', '0', 'NCG'),
    (1023, '肝功能', '十一项', '次', 60.00, 0.0, '化验费', '0', 'GGN'),
    (1024, '肾功能', '三项', '次', 40.00, 0.0, '化验费', '0', 'SGN'),
    (1025, '血糖测定', '', '次', 8.00, 0.0, '化验费', '0', 'XTCD'),
    (1026, '血脂四项', '', '次', 45.00, 0.0, '化验费', '0', 'XZSX'),
    (1027, '电解质', '钾钠氯钙', '次', 30.00, 0.0, '化验费', '0', 'DJZ'),
    (1028, '凝血四项', '', '次', 70.00, 0.0, '化验费', '0', 'NXSX'),
    (1029, '糖化血红蛋白', '', '次', 65.00, 0.1, '化验费', '0', 'THXHDB'),
    (1030, 'C反应蛋白', '', '次', 35.00, 0.0, '化验费', '0', 'CFYDB'),
    (1041, '静脉输液', '第一组', '次', 8.00, 0.0, '治疗费', '0', 'JMSY'),
    (1042, '肌肉注射', '', '次', 3.00, 0.0, '治疗费', '0', 'JRZS'),
    (1043, '雾化吸入', '', '次', 10.00, 0.0, '治疗费', '0', 'WHXR'),
    (1044, '换药', '中', '次', 25.00, 0.0, '治疗费', '0', 'HY'),
    (1045, '吸氧', '', '小时', 3.00, 0.0, '治疗费', '0', 'XY'),
    (1046, '普通针刺', '', '次', 30.00, 0.2, '治疗费', '0', 'PTZC'),
    (1047, '康复理疗', '', '次', 45.00, 0.2, '治疗费', '0', 'KFLL'),
    (1051, '一次性输液器', '带针', '套', 5.50, 0.1, '材料费', '0', 'YCXSYQ'),
    (1052, '静脉留置针', '22G', '支', 28.00, 0.2, '材料费', '0', 'JMLZZ'),
    (1053, '医用胶带', '', '卷', 4.50, 1.0, '材料费', '0', 'YYJD'),
    (1061, '阑尾切除术', '', '次', 1200.00, 0.1, '手术费', '0', 'LWQCS'),
    (1062, '腹腔镜胆囊切除术', '', '次', 2800.00, 0.1, '手术费', '0', 'FQJDNQCS'),
    (1063, '人工髋关节置换术', '', '次', 6500.00, 0.2, '手术费', '0', 'RGKGJZHS'),
    (1064, '子宫下段剖宫产术', '', '次', 1800.00, 0.1, '手术费', '0', 'ZGXDPGCS'),
    (1065, '白内障超声乳化摘除术', '', '次', 2200.00, 0.1, '手术费', '0', 'BNZCSRHZCS'),
    (1066, '经尿道前列腺电切术', '', '次', 3200.00, 0.1, '手术费', '0', 'JNDQLXDQS'),
    (1071, '全身麻醉', '', '次', 800.00, 0.0, '麻醉费', '0', 'QSMZ'),
    (1072, '椎管内麻醉', '', '次', 450.00, 0.0, '麻醉费', '0', 'ZGNMZ'),
    (1081, '普通门诊诊查费', '', '次', 10.00, 0.0, '诊查费', '0', 'PTMZZCF'),
    (1082, '专家门诊诊查费', '', '次', 25.00, 0.2, '诊查费', '0', 'ZJMZZCF'),
    (9999999991, '西药费', '', '元', 1.00, 0.0, '西药费', '1', 'XYF'),
    (9999999992, '成药费', '', '元', 1.00, 0.0, '成药费', '1', 'CYF'),
    (9999999993, '草药费', '', '元', 1.00, 0.0, '草药费', '1', 'CYF')
  ) AS v(id, mc, gg, dw, dj, zf, lb, yp, py);

-- Drugs: id, name, spec, unit, price, kind (1 western, 2 patent, 3 herbal), self-pay.
INSERT INTO YF_YPZD00 (YPNM00, YPBM00, YPMC00, YPGG00, YPDW00, LSJ000, YPLB00, ZFBL00, PYSM00)
SELECT v.id, CASE v.lb WHEN '1' THEN 'XY' WHEN '2' THEN 'ZCY' ELSE 'CY' END || lpad(v.id::text, 5, '0'),
       v.mc, v.gg, v.dw, v.dj, v.lb, v.zf, lower(v.py)
  FROM (VALUES
    (2001, '阿莫西林胶囊', '0.25g*24粒', '盒', 18.50, '1', 0.0, 'AMXLJN'),
    (2002, '头孢呋辛酯片', '0.25g*12片', '盒', 32.00, '1', 0.0, 'TBFXZP'),
    (2003, '左氧氟沙星氯化钠注射液', '0.5g:100ml', '瓶', 28.60, '1', 0.0, 'ZYFSXLHNZSY'),
    (2004, '注射用头孢曲松钠', '1g', '支', 12.80, '1', 0.0, 'ZSYTBQSN'),
    (2005, '0.9%氯化钠注射液', '250ml', '瓶', 3.20, '1', 0.0, 'LHNZSY'),
    (2006, '5%葡萄糖注射液', '250ml', '瓶', 3.50, '1', 0.0, 'PTTZSY'),
    (2007, '奥美拉唑肠溶胶囊', '20mg*14粒', '盒', 15.60, '1', 0.0, 'AMLZCRJN'),
    (2008, '注射用泮托拉唑钠', '40mg', '支', 26.00, '1', 0.1, 'ZSYPTLZN'),
    (2009, '硝苯地平控释片', '30mg*7片', '盒', 33.50, '1', 0.0, 'XBDPKSP'),
    (2010, '阿托伐他汀钙片', '20mg*7片', '盒', 38.20, '1', 0.0, 'ATFTTGP'),
    (2011, '二甲双胍缓释片', '0.5g*30片', '盒', 22.40, '1', 0.0, 'EJSGHSP'),
    (2012, '精蛋白生物合成人胰岛素注射液', '300IU:3ml', '支', 56.80, '1', 0.0, 'JDBSWHCRYDSZSY'),
    (2013, '阿司匹林肠溶片', '100mg*30片', '盒', 15.00, '1', 0.0, 'ASPLCRP'),
    (2014, '硫酸氢氯吡格雷片', '75mg*7片', '盒', 110.00, '1', 0.1, 'LSQLBGLP'),
    (2015, '低分子量肝素钙注射液', '4100IU', '支', 42.00, '1', 0.1, 'DFZLGSGZSY'),
    (2016, '布洛芬缓释胶囊', '0.3g*20粒', '盒', 12.50, '1', 0.0, 'BLFHSJN'),
    (2017, '地塞米松磷酸钠注射液', '5mg', '支', 1.20, '1', 0.0, 'DSMSLSNZSY'),
    (2018, '呋塞米注射液', '20mg', '支', 1.50, '1', 0.0, 'FSMZSY'),
    (2019, '人血白蛋白', '10g', '瓶', 380.00, '1', 0.3, 'RXBDB'),
    (2020, '盐酸氨溴索注射液', '15mg', '支', 9.80, '1', 0.0, 'YSAXSZSY'),
    (2101, '复方丹参滴丸', '27mg*180丸', '瓶', 25.80, '2', 0.1, 'FFDSDW'),
    (2102, '连花清瘟胶囊', '0.35g*24粒', '盒', 14.80, '2', 0.1, 'LHQWJN'),
    (2103, '注射用血塞通', '100mg', '支', 18.50, '2', 1.0, 'ZSYXST'),
    (2104, '银杏叶片', '9.6mg*24片', '盒', 22.00, '2', 0.1, 'YXYP'),
    (2105, '六味地黄丸', '200丸', '瓶', 16.50, '2', 0.1, 'LWDHW'),
    (2106, '藿香正气水', '10ml*10支', '盒', 9.80, '2', 0.0, 'HXZQS'),
    (2107, '丹红注射液', '10ml', '支', 35.00, '2', 1.0, 'DHZSY'),
    (2108, '参麦注射液', '50ml', '瓶', 48.00, '2', 1.0, 'SMZSY'),
    (2201, '黄芪', '饮片', 'g', 0.12, '3', 0.0, 'HQ'),
    (2202, '当归', '饮片', 'g', 0.35, '3', 0.0, 'DG'),
    (2203, '党参', '饮片', 'g', 0.28, '3', 0.0, 'DS'),
    (2204, '白术', '饮片', 'g', 0.15, '3', 0.0, 'BZ'),
    (2205, '茯苓', '饮片', 'g', 0.10, '3', 0.0, 'FL'),
    (2206, '甘草', '饮片', 'g', 0.08, '3', 0.0, 'GC')
  ) AS v(id, mc, gg, dw, dj, lb, zf, py);

INSERT INTO YB_SHJGYY (SHJGYY, SYCS00) VALUES
  ('异常--错帐剔除', 0), ('异常--使用数量超标', 0), ('异常--超治疗范围', 0),
  ('异常--重复收费', 0), ('异常--非医保对应成医保', 0), ('异常--无医嘱收费', 0),
  ('异常--超限定支付范围', 0);

-- Staff: per clinical department four doctors (2000 + 10*d + 0..3) and two nurses
-- (+5, +6); they have no password and no rights in this program.
INSERT INTO BM_YGBM00 (YGBH00, XKH000, ZWXM00, XB0000, BMBH00, ZC0000, YSBZ00, CZBZ00, PYSM00)
SELECT 2000 + d * 10 + k, 'D' || lpad((d * 10 + k)::text, 4, '0'), pg_temp.xm(50000 + d * 10 + k),
       CASE WHEN pg_temp.h(50000 + d * 10 + k, 15) % 2 = 0 THEN '男' ELSE '女' END,
       CASE WHEN k < 5 THEN 200 + d ELSE 300 + d END,
       (ARRAY['主任医师', '副主任医师', '主治医师', '住院医师', '', '主管护师', '护师'])[k + 1],
       CASE WHEN k < 5 THEN '1' ELSE '0' END, '1', lower(pg_temp.py(50000 + d * 10 + k))
  FROM generate_series(1, 12) d, (VALUES (0), (1), (2), (3), (5), (6)) AS kk(k);

INSERT INTO BM_CKBM00 (CKBH00, CKMC00, BMBH00, FLAG00, ZT0000) VALUES
  (1, '医保审核一号窗口', 101, '1', '3'), (2, '医保审核二号窗口', 101, '1', '3');

-- ---------------------------------------------------------------- patients
INSERT INTO BM_BRXXB0 (BRID00, BRBLH0, XM0000, XB0000, CSRQ00, BRZJBH, YBKH00, LXDH00, JTDZ00, PYSM00)
SELECT i, lpad(i::text, 9, '0'), pg_temp.xm(i),
       CASE WHEN pg_temp.h(i, 15) % 2 = 0 THEN '男' ELSE '女' END,
       pg_temp.d(c.base, 365 * (1 + pg_temp.h(i, 16) % 88) + pg_temp.h(i, 17) % 365),
       '350203' || pg_temp.d(c.base, 365 * (1 + pg_temp.h(i, 16) % 88) + pg_temp.h(i, 17) % 365)
                || lpad((pg_temp.h(i, 18) % 1000)::text, 3, '0')
                || substr('0123456789X', (pg_temp.h(i, 19) % 11)::int + 1, 1),
       'YB' || lpad((pg_temp.h(i, 20) % 10000000000)::text, 10, '0'),
       '13' || lpad((pg_temp.h(i, 21) % 1000000000)::text, 9, '0'),
       (ARRAY['思明区', '湖里区', '集美区', '海沧区', '同安区', '翔安区'])[(pg_temp.h(i, 22) % 6)::int + 1]
         || (ARRAY['莲前西路', '嘉禾路', '湖滨南路', '仙岳路', '杏林湾路', '同集路'])[(pg_temp.h(i, 23) % 6)::int + 1]
         || (1 + pg_temp.h(i, 24) % 300) || '号',
       lower(pg_temp.py(i))
  FROM demo_cfg c, generate_series(1, c.patients) i;

-- ---------------------------------------------------------------- stays
-- Working table of the stays: department d (1..12), length of stay, admission offset.
CREATE TEMP TABLE demo_stay AS
SELECT i AS zyid, 1 + pg_temp.h(i, 1) % c.patients AS brid,
       1 + pg_temp.h(i, 2) % 12 AS d,
       2 + pg_temp.h(i, 3) % 18 AS los,
       pg_temp.h(i, 4) % 730 AS ago,
       pg_temp.h(i, 5) % 100 AS kind,       -- < 78 insured, < 80 公费, < 95 自费, else 新农合
       pg_temp.h(i, 6) % 100 AS audit,      -- audited: < 70 normal, < 80 abnormal
       c.base
  FROM demo_cfg c, generate_series(1, c.stays) i;
ALTER TABLE demo_stay ADD COLUMN discharged boolean;
UPDATE demo_stay SET discharged = (ago >= los);

INSERT INTO ZY_BRXXB0 (ZYID00, ZYH000, BRID00, XM0000, XB0000, BRFB00, YBLB00, YBBRLB, YBKH00,
                       TSBZBH, RYRQ00, RYSJ00, CYRQ00, CYSJ00, RZKS00, RYBQ00, DQKS00, DQBQ00,
                       ZZYS00, CH0000, ZYZT00, SHJG00)
SELECT s.zyid, 'Z' || lpad(s.zyid::text, 8, '0'), s.brid, p.XM0000, p.XB0000,
       CASE WHEN s.kind < 78 THEN 3 WHEN s.kind < 80 THEN 2 WHEN s.kind < 95 THEN 1 ELSE 4 END,
       CASE WHEN s.kind < 78 THEN c.yblb END,
       CASE WHEN s.kind < 78 THEN
         (CASE c.ybzx WHEN '01' THEN ARRAY['11', '21', '31'] WHEN '02' THEN ARRAY['11', '21', '41']
                      ELSE ARRAY['11', '31'] END)[(pg_temp.h(s.zyid, 8) % 2)::int + 1] END,
       CASE WHEN s.kind < 78 THEN p.YBKH00 END,
       CASE WHEN s.kind < 78 AND pg_temp.h(s.zyid, 9) % 10 = 0
            THEN 'M0' || (1 + pg_temp.h(s.zyid, 10) % 7) END,
       pg_temp.d(s.base, s.ago), lpad((7 + pg_temp.h(s.zyid, 25) % 12)::text, 2, '0') || ':'
                                 || lpad((pg_temp.h(s.zyid, 26) % 60)::text, 2, '0') || ':00',
       CASE WHEN s.discharged THEN pg_temp.d(s.base, s.ago - s.los) END,
       CASE WHEN s.discharged THEN lpad((8 + pg_temp.h(s.zyid, 27) % 9)::text, 2, '0') || ':'
                                 || lpad((pg_temp.h(s.zyid, 28) % 60)::text, 2, '0') || ':00' END,
       200 + s.d, 300 + s.d,
       200 + CASE WHEN t.zyid IS NULL THEN s.d ELSE t.d2 END,
       300 + CASE WHEN t.zyid IS NULL THEN s.d ELSE t.d2 END,
       2000 + s.d * 10 + pg_temp.h(s.zyid, 7) % 4,
       (1 + pg_temp.h(s.zyid, 29) % 40)::text,
       CASE WHEN NOT s.discharged THEN '0' WHEN s.ago - s.los >= 3 THEN '2' ELSE '1' END,
       CASE WHEN s.discharged AND s.ago - s.los >= 30 AND s.audit < 70 THEN '正常'
            WHEN s.discharged AND s.ago - s.los >= 30 AND s.audit < 80 THEN '异常' END
  FROM demo_stay s
  JOIN BM_BRXXB0 p ON p.BRID00 = s.brid
  CROSS JOIN LATERAL (
    SELECT (ARRAY['01', '01', '0101', '0102', '02', '0201', '03'])[(pg_temp.h(s.zyid, 30) % 7)::int + 1] AS yblb) c0
  CROSS JOIN LATERAL (SELECT c0.yblb, left(c0.yblb, 2) AS ybzx) c
  LEFT JOIN LATERAL (
    SELECT s.zyid, 1 + (s.d + pg_temp.h(s.zyid, 31) % 11) % 12 AS d2
     WHERE pg_temp.h(s.zyid, 32) % 20 = 0 AND s.los >= 4) t ON true;

INSERT INTO ZY_BRZKJL (ZYID00, ZKXH00, ZCKS00, ZRKS00, ZKRQ00)
SELECT z.ZYID00, 1, z.RZKS00, z.DQKS00, pg_temp.d(s.base, s.ago - 2)
  FROM ZY_BRXXB0 z JOIN demo_stay s ON s.zyid = z.ZYID00
 WHERE z.DQKS00 <> z.RZKS00;

-- One bill per day of the stay (DJH000 = stay * 100 + day), with the daily items (bed,
-- nursing, examination fee), two or three further items, and on the second day of a
-- surgical stay an operation with its anaesthesia.
CREATE TEMP TABLE demo_day AS
SELECT s.zyid, s.brid, s.d, day, s.zyid * 100 + day AS djh, pg_temp.d(s.base, s.ago - day) AS rq,
       z.BRFB00 AS fb, z.SHJG00 AS shjg, z.ZZYS00 AS ys, z.DQKS00 AS ks
  FROM demo_stay s
  JOIN ZY_BRXXB0 z ON z.ZYID00 = s.zyid
  CROSS JOIN LATERAL generate_series(0, CASE WHEN s.discharged THEN s.los - 1 ELSE s.ago END) day;

CREATE TEMP TABLE demo_items (n int PRIMARY KEY, id numeric);
INSERT INTO demo_items SELECT row_number() OVER (ORDER BY SFXMID) - 1, SFXMID FROM BM_YYSFXM
 WHERE SFXMID BETWEEN 1011 AND 1053;

INSERT INTO ZY_FYMX00 (MXID00, DJH000, ZYID00, XMBH00, XMMC00, XMGG00, XMDW00, XMDJ00, XMSL00,
                       HJJE00, ZFBL00, ZFJE00, YPBZ00, KDKS00, KDYS00, CZRQ00, SHJG00, TCJE00)
SELECT l.djh * 100 + l.k, l.djh, l.zyid, x.SFXMID, x.XMMC00, x.XMGG00, x.XMDW00, x.XMDJ00, l.sl,
       round(x.XMDJ00 * l.sl, 2), zf.r, round(round(x.XMDJ00 * l.sl, 2) * zf.r, 2), '0', l.ks, l.ys,
       l.rq,
       CASE WHEN l.shjg IS NULL THEN NULL
            WHEN l.shjg = '异常' AND l.day = 1 AND l.k = 3
              THEN (ARRAY['异常--重复收费', '异常--使用数量超标', '异常--超治疗范围'])[(pg_temp.h(l.zyid, 33) % 3)::int + 1]
            ELSE '正常' END,
       CASE WHEN l.shjg IS NULL THEN NULL
            WHEN l.shjg = '异常' AND l.day = 1 AND l.k = 3 THEN round(x.XMDJ00 * l.sl, 2)
            ELSE 0 END
  FROM (
    SELECT dd.zyid, dd.day, dd.djh, dd.rq, dd.fb, dd.shjg, dd.ks, dd.ys, k,
           CASE WHEN k = 0 THEN 1001 WHEN k = 1 THEN 1002 WHEN k = 2 THEN 1003
                WHEN k = 6 THEN CASE dd.d WHEN 6 THEN 1061 + pg_temp.h(dd.zyid, 39) % 2 WHEN 7 THEN 1063
                                          WHEN 8 THEN 1066 WHEN 9 THEN 1064 ELSE 1065 END
                WHEN k = 7 THEN CASE WHEN dd.d IN (6, 7, 8) THEN 1071 ELSE 1072 END
           END AS fixed,
           pg_temp.h(dd.djh * 10 + k, 34) % 28 AS n,
           CASE WHEN k = 5 AND pg_temp.h(dd.djh, 35) % 2 = 0 THEN 1 + pg_temp.h(dd.djh, 36) % 6
                ELSE 1 END AS sl
      FROM demo_day dd
      CROSS JOIN LATERAL generate_series(0, CASE WHEN dd.day = 1 AND dd.d IN (6, 7, 8, 9, 11)
                                                  AND pg_temp.h(dd.zyid, 37) % 10 < 4 THEN 7
                                                 ELSE 3 + (pg_temp.h(dd.djh, 38) % 3)::int END) k
  ) l
  LEFT JOIN demo_items di ON di.n = l.n
  JOIN BM_YYSFXM x ON x.SFXMID = coalesce(l.fixed, di.id)
  CROSS JOIN LATERAL (SELECT CASE WHEN l.fb = 1 THEN 1.0 ELSE x.ZFBL00 END AS r) zf;

-- One prescription a day (CFLSH0 = bill number) with one to four drugs; herbal drugs in
-- grams. Its cost goes onto the day's bill as drug cost lines (西药费, 成药费, 草药费).
CREATE TEMP TABLE demo_drugs (n int PRIMARY KEY, id numeric);
INSERT INTO demo_drugs SELECT row_number() OVER (ORDER BY YPNM00) - 1, YPNM00 FROM YF_YPZD00;

INSERT INTO YF_ZYCF00 (CFLSH0, ZYID00, BRID00, DJH000, KDKS00, KDYS00, CFRQ00, CFSJ00)
SELECT dd.djh, dd.zyid, dd.brid, dd.djh, dd.ks, dd.ys, dd.rq, '09:30:00'
  FROM demo_day dd;

INSERT INTO YF_ZYCFMX (CFMXID, CFLSH0, YPNM00, YPMC00, YPGG00, YPDW00, YPDJ00, YPSL00, HJJE00,
                       ZFBL00, ZFJE00, SHJG00, TCJE00)
SELECT l.djh * 10 + l.k, l.djh, y.YPNM00, y.YPMC00, y.YPGG00, y.YPDW00, y.LSJ000, sl.q,
       round(y.LSJ000 * sl.q, 2), zf.r, round(round(y.LSJ000 * sl.q, 2) * zf.r, 2),
       CASE WHEN l.shjg IS NULL THEN NULL ELSE '正常' END,
       CASE WHEN l.shjg IS NULL THEN NULL ELSE 0 END
  FROM (SELECT dd.djh, dd.fb, dd.shjg, k, pg_temp.h(dd.djh * 10 + k, 40) % 34 AS n
          FROM demo_day dd
          CROSS JOIN LATERAL generate_series(1, 1 + (pg_temp.h(dd.djh, 41) % 4)::int) k) l
  JOIN demo_drugs dr ON dr.n = l.n
  JOIN YF_YPZD00 y ON y.YPNM00 = dr.id
  CROSS JOIN LATERAL (SELECT CASE WHEN y.YPLB00 = '3' THEN 10 + pg_temp.h(l.djh * 10 + l.k, 42) % 21
                                  ELSE 1 + pg_temp.h(l.djh * 10 + l.k, 42) % 3 END AS q) sl
  CROSS JOIN LATERAL (SELECT CASE WHEN l.fb = 1 THEN 1.0 ELSE y.ZFBL00 END AS r) zf;

-- Statistics of the fresh tables, so the joins below are planned for their real size.
ANALYZE YF_ZYCF00, YF_ZYCFMX, ZY_FYMX00;

UPDATE YF_ZYCF00 c SET HJJE00 = t.hj
  FROM (SELECT CFLSH0, sum(HJJE00) AS hj FROM YF_ZYCFMX GROUP BY CFLSH0) t
 WHERE t.CFLSH0 = c.CFLSH0;

INSERT INTO ZY_FYMX00 (MXID00, DJH000, ZYID00, XMBH00, XMMC00, XMGG00, XMDW00, XMDJ00, XMSL00,
                       HJJE00, ZFBL00, ZFJE00, YPBZ00, KDKS00, KDYS00, CZRQ00)
SELECT c.DJH000 * 100 + 90 + y.YPLB00::int, c.DJH000, c.ZYID00, x.SFXMID, x.XMMC00, '', x.XMDW00,
       1, sum(m.HJJE00), sum(m.HJJE00), round(sum(m.ZFJE00) / nullif(sum(m.HJJE00), 0), 4),
       sum(m.ZFJE00), '1', c.KDKS00, c.KDYS00, c.CFRQ00
  FROM YF_ZYCFMX m
  JOIN YF_ZYCF00 c ON c.CFLSH0 = m.CFLSH0
  JOIN YF_YPZD00 y ON y.YPNM00 = m.YPNM00
  JOIN BM_YYSFXM x ON x.SFXMID = 9999999990 + y.YPLB00::int
 GROUP BY c.DJH000, c.ZYID00, y.YPLB00, x.SFXMID, x.XMMC00, x.XMDW00, c.KDKS00, c.KDYS00,
          c.CFRQ00;

INSERT INTO ZY_BRFY00 (DJH000, ZYID00, BRID00, KDYS00, ZXKS00, CZRQ00, CZSJ00, HJJE00)
SELECT dd.djh, dd.zyid, dd.brid, dd.ys, dd.ks, dd.rq, '10:00:00', t.hj
  FROM demo_day dd
  JOIN (SELECT DJH000, sum(HJJE00) AS hj FROM ZY_FYMX00 GROUP BY DJH000) t ON t.DJH000 = dd.djh;

-- Drug requests of the orders: one per stay and drug, with the dispensed quantity.
INSERT INTO YF_YZYPSQ (SQID00, ZYID00, YZID00, YPNM00, YPSL00, SQRQ00, FYZT00, SHJG00)
SELECT row_number() OVER (ORDER BY c.ZYID00, m.YPNM00), c.ZYID00, c.ZYID00 * 100 + 3, m.YPNM00,
       sum(m.YPSL00), min(c.CFRQ00), '1', min(m.SHJG00)
  FROM YF_ZYCFMX m JOIN YF_ZYCF00 c ON c.CFLSH0 = m.CFLSH0
 GROUP BY c.ZYID00, m.YPNM00;

-- Settlements of insured stays discharged three or more days ago: pooled fund = total -
-- self-paid part; part of the self-paid amount comes from the personal account.
INSERT INTO ZY_YBJS00 (JSID00, ZYID00, YBLB00, JSRQ00, JSSJ00, ZFY000, TCJJZF, GRZHZF, ZFJE00, JSZT00)
SELECT z.ZYID00, z.ZYID00, z.YBLB00, z.CYRQ00, z.CYSJ00, t.hj, t.hj - t.zf, g.gr, t.zf - g.gr, '1'
  FROM ZY_BRXXB0 z
  JOIN (SELECT ZYID00, sum(HJJE00) AS hj, sum(ZFJE00) AS zf FROM ZY_FYMX00 GROUP BY ZYID00) t
    ON t.ZYID00 = z.ZYID00
  CROSS JOIN LATERAL (SELECT least(t.zf, (pg_temp.h(z.ZYID00, 43) % 1500)::numeric) AS gr) g
 WHERE z.ZYZT00 = '2' AND z.YBLB00 IS NOT NULL;

-- ---------------------------------------------------------------- clinical records
INSERT INTO ZY_BQYZ00 (YZID00, YZMXID, ZYID00, XMBZ00, CQLS00, YZNR00, YZNR01, QYRQ00, QYSJ00,
                       ZXRQ00, TZRQ00, QYYS00, LRHS00, HDHS00, TZYS00, TZCZY0)
SELECT s.zyid * 100 + o.j, 1, s.zyid, o.bz, o.cl,
       CASE WHEN o.bz = 1 THEN y.YPMC00 || ' ' || y.YPGG00 ELSE o.nr END,
       CASE WHEN o.bz = 1 THEN o.yf ELSE '' END,
       pg_temp.d(s.base, s.ago), '10:' || lpad(o.j::text, 2, '0') || ':00', pg_temp.d(s.base, s.ago),
       CASE WHEN o.cl = '0' AND s.discharged THEN pg_temp.d(s.base, s.ago - s.los + 1) END,
       2000 + s.d * 10 + pg_temp.h(s.zyid, 7) % 4, 2000 + s.d * 10 + 5, 2000 + s.d * 10 + 6,
       CASE WHEN o.cl = '0' AND s.discharged THEN 2000 + s.d * 10 + pg_temp.h(s.zyid, 7) % 4 END,
       CASE WHEN o.cl = '0' AND s.discharged THEN 2000 + s.d * 10 + 5 END
  FROM demo_stay s
  CROSS JOIN (VALUES (1, 4, '0', '一级护理', ''), (2, 4, '0', '低盐低脂饮食', ''),
                     (3, 1, '0', '', '每日一次 静脉滴注'), (4, 1, '0', '', '每日两次 口服'),
                     (5, 3, '1', '血常规', ''), (6, 3, '1', '胸部CT平扫', ''))
    AS o(j, bz, cl, nr, yf)
  JOIN demo_drugs dr ON dr.n = pg_temp.h(s.zyid * 10 + o.j, 44) % 28
  JOIN YF_YPZD00 y ON y.YPNM00 = dr.id;

CREATE TEMP TABLE demo_zd (d int, n int, dm varchar, mc varchar);
INSERT INTO demo_zd VALUES
  (1, 0, 'I25.103', '冠状动脉粥样硬化性心脏病'), (1, 1, 'I10.x00', '高血压病'),
  (2, 0, 'J18.900', '肺炎'), (2, 1, 'J44.100', '慢性阻塞性肺疾病急性加重'),
  (3, 0, 'K29.500', '慢性胃炎'), (3, 1, 'K92.200', '上消化道出血'),
  (4, 0, 'E11.900', '2型糖尿病'), (4, 1, 'E05.900', '甲状腺功能亢进症'),
  (5, 0, 'I63.900', '脑梗死'), (5, 1, 'G45.900', '短暂性脑缺血发作'),
  (6, 0, 'K35.800', '急性阑尾炎'), (6, 1, 'K80.200', '胆囊结石'),
  (7, 0, 'S72.000', '股骨颈骨折'), (7, 1, 'M51.202', '腰椎间盘突出症'),
  (8, 0, 'N40.x00', '前列腺增生'), (8, 1, 'N20.000', '肾结石'),
  (9, 0, 'O80.000', '单胎顺产'), (9, 1, 'O82.000', '剖宫产分娩'),
  (10, 0, 'J06.900', '急性上呼吸道感染'), (10, 1, 'A09.000', '感染性腹泻'),
  (11, 0, 'H25.900', '老年性白内障'), (11, 1, 'H40.900', '青光眼'),
  (12, 0, 'J35.000', '慢性扁桃体炎'), (12, 1, 'J32.900', '慢性鼻窦炎');

INSERT INTO ZY_BRZDXX (ZYID00, ZDXH00, ZDLB00, ZDM000, ZDMC00, ZDRQ00, ZDSJ00, ZLXG00, SFYZ00)
SELECT s.zyid, v.xh, v.lb, z.dm, z.mc,
       pg_temp.d(s.base, CASE WHEN v.lb = '3' THEN s.ago - s.los ELSE s.ago END), '11:00:00',
       CASE WHEN v.lb = '3' THEN (1 + pg_temp.h(s.zyid, 45) % 3)::text END,
       CASE WHEN v.lb = '2' AND pg_temp.h(s.zyid, 46) % 10 = 0 THEN '1' ELSE '0' END
  FROM demo_stay s
  CROSS JOIN (VALUES (1, '2'), (2, '3')) AS v(xh, lb)
  JOIN demo_zd z ON z.d = s.d AND z.n = pg_temp.h(s.zyid, 47) % 2
 WHERE v.lb = '2' OR s.discharged;

INSERT INTO SS_YW0000 (SSID00, BRID00, ZYID00, MZZYBZ, SSZT00, SQZD00, SHZD00, SSMC00, MZMC00,
                       MZYS00, SSTBH0, SSTC00, SSDJ00, SSQSRQ, SSQSSJ, SSYS00, SQKS00, SQRQ00,
                       SSLX00, SSSL00, QXSM00, SSFY00, MZFY00, GLDJ00, BZ0000)
SELECT f.MXID00, z.BRID00, z.ZYID00, 1, '2', zd.ZDMC00, zd.ZDMC00, f.XMMC00,
       CASE WHEN z.RZKS00 IN (206, 207, 208) THEN '全身麻醉' ELSE '椎管内麻醉' END,
       2000 + 10 * 6 + 2, (1 + pg_temp.h(z.ZYID00, 48) % 8)::text, 1 + pg_temp.h(z.ZYID00, 49) % 3,
       (2 + pg_temp.h(z.ZYID00, 50) % 3)::text, f.CZRQ00, '08:30:00', z.ZZYS00, z.RZKS00, z.RYRQ00,
       CASE WHEN pg_temp.h(z.ZYID00, 51) % 5 = 0 THEN '2' ELSE '1' END, '1', '', '已收', '已收', '0', ''
  FROM ZY_FYMX00 f
  JOIN ZY_BRXXB0 z ON z.ZYID00 = f.ZYID00
  LEFT JOIN ZY_BRZDXX zd ON zd.ZYID00 = z.ZYID00 AND zd.ZDXH00 = 1
 WHERE f.XMBH00 BETWEEN 1061 AND 1066;

-- Two laboratory requests per stay: a blood count and, by department, liver or kidney
-- function; each with its results.
INSERT INTO JY_YW0000 (JYYWID, BRLX00, ZYGHID, BRID00, ZLXMJC, SQRQ00, SQSJ00, YBH000, JGZT00,
                       BRXM00, XBMC00, NL0000, ZYHGHH, SQKS00, CH0000, BBMC00, CYRQ00, BBCYSJ,
                       ZDMC00, BZDWMC)
SELECT z.ZYID00 * 10 + v.j, '住院', z.ZYID00, z.BRID00, v.mc, z.RYRQ00, '08:0' || v.j || ':00',
       lpad(((z.ZYID00 * 10 + v.j) % 1000000)::text, 6, '0'),
       CASE WHEN pg_temp.h(z.ZYID00, 52) % 10 = 0 THEN '8' ELSE '6' END,
       z.XM0000, z.XB0000,
       (extract(year FROM age(to_date(z.RYRQ00, 'YYYYMMDD'), to_date(p.CSRQ00, 'YYYYMMDD'))))::int || '岁',
       z.ZYH000, z.RZKS00, z.CH0000, v.bb, z.RYRQ00, '07:3' || v.j || ':00', zd.ZDMC00, ''
  FROM ZY_BRXXB0 z
  JOIN BM_BRXXB0 p ON p.BRID00 = z.BRID00
  LEFT JOIN ZY_BRZDXX zd ON zd.ZYID00 = z.ZYID00 AND zd.ZDXH00 = 1
  CROSS JOIN (VALUES (1, '血常规', '全血'), (2, '生化检查', '血清')) AS v(j, mc, bb);

CREATE TEMP TABLE demo_jg (j int, xh int, bm varchar, mc varchar, lo numeric, hi numeric,
                           dw varchar, ds int);
INSERT INTO demo_jg VALUES
  (1, 1, 'WBC', '白细胞计数', 3.5, 9.5, '10^9/L', 2), (1, 2, 'RBC', '红细胞计数', 3.8, 5.1, '10^12/L', 2),
  (1, 3, 'HGB', '血红蛋白', 115, 150, 'g/L', 0), (1, 4, 'PLT', '血小板计数', 125, 350, '10^9/L', 0),
  (1, 5, 'NEUT%', '中性粒细胞百分比', 40, 75, '%', 1),
  (2, 1, 'ALT', '丙氨酸氨基转移酶', 7, 40, 'U/L', 0), (2, 2, 'AST', '天门冬氨酸氨基转移酶', 13, 35, 'U/L', 0),
  (2, 3, 'ALB', '白蛋白', 40, 55, 'g/L', 1), (2, 4, 'CREA', '肌酐', 41, 81, 'umol/L', 0),
  (2, 5, 'GLU', '葡萄糖', 3.9, 6.1, 'mmol/L', 2);

INSERT INTO JY_JYJG00 (JYYWID, YBH000, XH0000, BGXMMC, ZWMC00, JYJG00, JGZCBZ, JGDW00, CKFW00)
SELECT j.JYYWID, j.YBH000, g.xh, g.bm, g.mc, round(v.x, g.ds)::text,
       CASE WHEN v.x > g.hi THEN '↑' WHEN v.x < g.lo THEN '↓' ELSE '' END, g.dw,
       g.lo || '-' || g.hi
  FROM JY_YW0000 j
  JOIN demo_jg g ON g.j = j.JYYWID % 10
  CROSS JOIN LATERAL (SELECT g.lo + (g.hi - g.lo) * (pg_temp.h(j.JYYWID * 10 + g.xh, 53) % 140 - 20) / 100.0 AS x) v;

-- Medical record documents: the admission record of every stay and the discharge record
-- of discharged stays, kept in the database.
INSERT INTO ZS_BLZC00 (BLXMID, BLXMMC, FZDYMC, XSXH00) VALUES
  (1, '入院记录', '入院记录', 1), (2, '首次病程记录', '病程记录', 2), (3, '手术记录', '手术记录', 3),
  (4, '出院记录', '出院记录', 4);
INSERT INTO ZS_BLJL00 (LSH000, BLXMID, XH0000, WJMC00, CJYS00, CJRQ00, JLNR00)
SELECT z.ZYID00, v.id, 1, z.ZYH000 || '_' || v.id || '.DOC', z.ZZYS00,
       CASE WHEN v.id = 1 THEN z.RYRQ00 ELSE z.CYRQ00 END,
       convert_to(v.mc || E'\n姓名：' || z.XM0000 || '  住院号：' || z.ZYH000 || E'\n入院日期：'
                  || z.RYRQ00 || coalesce(E'\n出院日期：' || z.CYRQ00, ''), 'UTF8')
  FROM ZY_BRXXB0 z
  CROSS JOIN (VALUES (1, '入院记录'), (4, '出院记录')) AS v(id, mc)
 WHERE v.id = 1 OR z.CYRQ00 IS NOT NULL;

-- ---------------------------------------------------------------- notices, rights
INSERT INTO XT_XTTSXX (XH0000, XTDM00, XXXZ00, YXQ000, JSKSBH, CZYKS0, CZYGBH, CZRQ00, CZSJ00,
                       TITLE0, XXNR00, FOOTER, ZT0000)
SELECT v.xh, v.xt, v.xz, pg_temp.d(c.base, v.yx), v.js, v.ks, 1001, pg_temp.d(c.base, v.fb),
       '09:00:00', v.bt, v.nr, '信息科', '1'
  FROM demo_cfg c, (VALUES
    (1, '-1', '1', -30, NULL, 102, 2, '系统升级通知',
     '本周六22:00至次日2:00进行数据库维护，期间请勿办理业务。'),
    (2, 'Q', '1', -60, '101', 101, 5, '医保审核工作要求',
     '请于每月5日前完成上月出院病人的医保费用审核，异常项目须注明原因。'),
    (3, 'Q', '0', -7, '101,102', 101, 1, '审核原因已更新',
     '审核原因列表新增“异常--无医嘱收费”“异常--超限定支付范围”。'),
    (4, '-1', '1', 10, NULL, 103, 40, '已过期的通知', '此通知已过有效期。')
  ) AS v(xh, xt, xz, yx, js, ks, fb, bt, nr);

INSERT INTO YB_DZXQX0 (TJBBID, YGBH00, DZXQX0, KSQX00)
SELECT r, 1001, '01,02,03', (SELECT string_agg(BMBH00::text, ',' ORDER BY BMBH00)
                               FROM BM_BMBM00 WHERE BMXZ00 = '0')
  FROM generate_series(0, 5) r;
INSERT INTO YB_DZXQX0 (TJBBID, YGBH00, DZXQX0, KSQX00) VALUES (1, 1002, '01', '201,202,203');

INSERT INTO XT_SQIPDZ (JQBH00, IP0000, JQMC00, ZT0000) VALUES (1, '127.0.0.1', '医保办审核机', '0');
