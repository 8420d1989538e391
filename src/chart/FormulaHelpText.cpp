/*
 * Keeps the formula editor's help as one UTF-8 raw string and serves it two ways. FormulaHelpLines
 * splits it once into lines and keeps them for the program's lifetime. FormulaHelpBlock scans
 * those lines for the block of one headword. A block's first line is the first line or follows an
 * empty line, which is how a headword is told apart from a usage or example line that starts with
 * the same word. Some headwords, such as BETWEEN and FORCAST, head more than one block, and only
 * the first of them is ever returned.
 */
#include "chart/FormulaHelpText.h"

namespace {

// One block per headword; the first line of a block follows an empty line.
const char kHelp[] = R"HELP(
INPUT 可调节输入参数
返回当前设定值
用法: N:=INPUT(最小值，最大值，缺省值，当前值)
参数名可在指标设置里调整，各值须为整数
例如:
N:=INPUT(1,100,20,20);
BOLL:MA(CLOSE,N);
UB:BOLL+2*STD(CLOSE,N);
LB:BOLL-2*STD(CLOSE,N);

MOD 求模运算
返回A和B各自取整后相除的余数，符号与A相同
用法: MOD(A,B)
例如: MOD(26,10) 返回6，MOD(-7,3) 返回-1

PARTLINE 分段画线
沿X画折线，X比前一周期上涨的一段用颜色1，否则用颜色2
用法: PARTLINE(X,颜色1,颜色2)
例如: PARTLINE(MA(CLOSE,5),COLORRED,COLORGREEN);

BTX 宝塔线
按X的涨跌画宝塔线方块，颜色随涨跌和转折变化
用法: BTX(X)
例如: BTX(CLOSE);

HIGH 最高价
返回该周期的最高价，没有最高价数据时取收盘价
用法: HIGH
简写为H

H 最高价
返回该周期的最高价，是HIGH的简写
用法: H
例如: HHV(H,20) 表示20周期内的最高价

LOW 最低价
返回该周期的最低价，没有最低价数据时取收盘价
用法: LOW
简写为L

L 最低价
返回该周期的最低价，是LOW的简写
用法: L
例如: LLV(L,20) 表示20周期内的最低价

CLOSE 收盘价
返回该周期的收盘价
用法: CLOSE
简写为C

C 收盘价
返回该周期的收盘价，是CLOSE的简写
用法: C
例如: MA(C,5) 表示收盘价的5周期平均

VOL 成交量
返回该周期的成交量
用法: VOL
简写为V

V 成交量
返回该周期的成交量，是VOL的简写
用法: V
例如: VOLSTICK(V,O,C,COLORRED,COLORGREEN);

OPEN 开盘价
返回该周期的开盘价，没有开盘价数据时取收盘价
用法: OPEN
简写为O

O 开盘价
返回该周期的开盘价，是OPEN的简写
用法: O
例如: C>O 表示收阳

ADVANCE 上涨家数
返回大盘的上涨家数，仅对大盘指数有效
用法: ADVANCE
本系统的外汇和商品行情没有此数据

DECLINE 下跌家数
返回大盘的下跌家数，仅对大盘指数有效
用法: DECLINE
本系统的外汇和商品行情没有此数据

AMOUNT 成交额
返回该周期的成交额
用法: AMOUNT
本系统的外汇和商品行情没有成交额数据

ASKPRICE 委卖价
返回委卖1至3的价格
用法: ASKPRICE(N) N取1至3
本系统不提供盘口数据，不支持此函数

ASKVOL 委卖量
返回委卖1至3的数量
用法: ASKVOL(N) N取1至3
本系统不提供盘口数据，不支持此函数

BIDPRICE 委买价
返回委买1至3的价格
用法: BIDPRICE(N) N取1至3
本系统不提供盘口数据，不支持此函数

BIDVOL 委买量
返回委买1至3的数量
用法: BIDVOL(N) N取1至3
本系统不提供盘口数据，不支持此函数

BUYVOL 主动性买单
返回当前成交中主动性买单的数量
用法: BUYVOL
本系统不提供逐笔成交数据，不支持此函数

SELLVOL 主动性卖单
返回当前成交中主动性卖单的数量
用法: SELLVOL
本系统不提供逐笔成交数据，不支持此函数

ISBUYORDER 主动性买单
当前成交为主动性买单时返回1，否则返回0
用法: ISBUYORDER
本系统不提供逐笔成交数据，不支持此函数

ISSELLORDER 主动性卖单
当前成交为主动性卖单时返回1，否则返回0
用法: ISSELLORDER
本系统不提供逐笔成交数据，不支持此函数

SGN 求符号值
X大于0返回1，等于0返回0，小于0返回-1
用法: SGN(X)
例如: SGN(C-REF(C,1)) 表示涨跌方向

TIME 时间
返回该周期的时间，取值为时分(hhmm)
用法: TIME
例如: TIME=1015 表示10点15分的K线

YEAR 年份
返回该周期的年份
用法: YEAR
例如: YEAR=2012 表示2012年的K线

MONTH 月份
返回该周期的月份，取值1至12
用法: MONTH
例如: MONTH=12 表示12月的K线

WEEK 星期
返回该周期是星期几，1为星期日，2为星期一，直到7为星期六
用法: WEEK
例如: WEEK=2 表示星期一的K线

DAY 日期
返回该周期的日，取值1至31
用法: DAY
例如: DAY=1 表示每月1日的K线

HOUR 小时
返回该周期的小时数，取值0至23
用法: HOUR
例如: HOUR>=9 表示9点以后的K线

MINUTE 分钟
返回该周期的分钟数，取值0至59
用法: MINUTE
例如: MINUTE=0 表示整点的K线

FROMOPEN 开盘以来的分钟数
返回该周期距9点30分的分钟数，即小时*60+分钟-570
用法: FROMOPEN
例如: FROMOPEN<30 表示开盘半小时内

DRAWNULL 无效数
返回无效数，画线时不画出
用法: DRAWNULL
本系统没有无效数标记，不支持此函数

BACKSET 向前赋值
若X为1，将当前周期及其前N个周期的数值设为1，其余周期保持原值
用法: BACKSET(X,N)
例如: BACKSET(CLOSE>OPEN,2) 收阳时将该周期及前2个周期设为1

BARSCOUNT 有效数据周期数
返回第一个有效数据到当前周期的周期数，第一个周期为1
用法: BARSCOUNT(X)
例如: BARSCOUNT(CLOSE) 返回K线序号加1

CURRBARSCOUNT 到最后周期的周期数
返回当前周期到最后一个周期的周期数
用法: CURRBARSCOUNT
本系统不支持此函数

TOTALBARSCOUNT 总周期数
返回全部数据的周期总数
用法: TOTALBARSCOUNT
本系统不支持此函数，可用CONST(BARSCOUNT(C))代替

BARSLAST 上一次条件成立到当前的周期数
从前一周期起向前查找X大于0的周期，返回它到当前的周期数；找不到返回0
用法: BARSLAST(X)
例如: BARSLAST(CLOSE/REF(CLOSE,1)>=1.01) 上一次涨1%到今天的周期数

BARSSINCE 第一个条件成立的位置
返回当前周期之前第一个X大于0的周期的序号(从第一根K线的0算起)；没有则返回0
用法: BARSSINCE(X)
例如: BARSSINCE(HIGH>10) 第一次最高价超过10的K线序号

COUNT 统计
统计N周期内(含当前周期)X大于0的周期数，N为0时从第一个周期起统计
用法: COUNT(X,N)
例如: COUNT(CLOSE>OPEN,20) 最近20周期收阳的次数

HHV 最高值
返回当前周期及其前N个周期中X的最高值，N为0时只取当前周期
用法: HHV(X,N)
例如: HHV(HIGH,30) 近期的最高价

HHVBARS 最高值所在位置
返回当前周期及其前N个周期中X最高值所在K线的序号(从第一根K线的0算起)；N为0时从第一个周期起查找
用法: HHVBARS(X,N)
例如: HHVBARS(HIGH,0) 历史最高价所在K线的序号

LLV 最低值
返回当前周期及其前N个周期中X的最低值，N为0时只取当前周期
用法: LLV(X,N)
例如: LLV(LOW,30) 近期的最低价

LLVBARS 最低值所在位置
返回当前周期及其前N个周期中X最低值所在K线的序号(从第一根K线的0算起)；N为0时从第一个周期起查找
用法: LLVBARS(X,N)
例如: LLVBARS(LOW,0) 历史最低价所在K线的序号

REVERSE 求相反数
返回-X
用法: REVERSE(X)
例如: REVERSE(CLOSE) 返回-CLOSE

REF 向前引用
返回N周期前的X值；不足N周期时返回第一个周期的值；N为负数时引用以后的值
用法: REF(X,N)
例如: REF(CLOSE,1) 表示上一周期的收盘价

REFDATE 指定日期
返回日期D那一周期的X值，作为常数；D按1900年起的年月日写，如1000101表示2000年1月1日
用法: REFDATE(X,D)
例如: REFDATE(CLOSE,1120103) 表示2012年1月3日的收盘价

SUM 总和
返回N周期内(含当前周期)X的总和，N为0时从第一个周期起累加
用法: SUM(X,N)
例如: SUM(VOL,0) 表示累计成交量

FILTER 过滤
X满足条件(大于0)时返回1，并把其后N个周期置为0
用法: FILTER(X,N)
例如: FILTER(CLOSE>OPEN,5) 收阳后5个周期内不再出现信号

SUMBARS 累加到指定值的周期数
将X从当前周期向前累加，直到总和大于A，返回所需的周期数(当前周期本身大于A时为0)；累加到第一个周期仍不大于A时返回当前K线的序号
用法: SUMBARS(X,A)
例如: SUMBARS(VOL,10000) 成交量累计到10000所用的周期数

SMA 移动平均
返回X的N周期移动平均，M为权重，Y=(M*X+(N-M)*Y')/N，Y'为上一周期的值
用法: SMA(X,N,M)
例如: SMA(CLOSE,30,1) 表示30周期的平滑平均

MA 简单移动平均
返回X的N周期简单移动平均，不足N周期时取已有周期的平均
用法: MA(X,N)
例如: MA(CLOSE,5) 表示收盘价的5周期均线

DMA 动态移动平均
Y=A*X+(1-A)*Y'，Y'为上一周期的值，A须小于1
用法: DMA(X,A)
例如: DMA(CLOSE,0.1) 表示新数据权重为0.1的平均

EMA(或EXPMA) 指数平滑移动平均
返回X的N周期指数平滑移动平均，Y=(2*X+(N-1)*Y')/(N+1)，Y'为上一周期的值
用法: EMA(X,N) 或 EXPMA(X,N)
例如: EMA(CLOSE,30) 表示30周期的指数平滑均价

MEMA 平滑移动平均
与SMA相同，但权重固定为1，第一个值取X
用法: MEMA(X,N)
本系统不支持此函数，可用SMA(X,N,1)代替

EXPMEMA 指数平滑移动平均
与EMA相同，但第一个值取X的N周期简单平均
用法: EXPMEMA(X,N)
本系统不支持此函数，可用EMA(X,N)代替

RANGE 介于某个范围之间
A大于B且小于C时返回1，否则返回0
用法: RANGE(A,B,C)
本系统只接受此函数而不计算结果，请改用BETWEEN(A,B,C)

CONST 取值设为常数
取X最后一个周期的值作为常数
用法: CONST(X)
例如: CONST(CLOSE) 表示最新收盘价

CROSS 两条线交叉
A从下方向上穿过B时返回1，否则返回0
用法: CROSS(A,B)
例如: CROSS(MA(CLOSE,5),MA(CLOSE,10)) 表示5周期均线上穿10周期均线

LONGCROSS 两条线维持一定周期后交叉
A在N周期内都小于B，本周期从下方向上穿过B时返回1
用法: LONGCROSS(A,B,N)
本系统不支持此函数

UPNDAY 连涨
X连续N个周期上涨(每一周期都大于前一周期)时返回1，否则返回0
用法: UPNDAY(X,N)
例如: UPNDAY(CLOSE,3) 表示连涨3个周期

DOWNNDAY 连跌
X连续N个周期下跌(每一周期都小于前一周期)时返回1，否则返回0
用法: DOWNNDAY(X,N)
例如: DOWNNDAY(CLOSE,3) 表示连跌3个周期

NDAY 连大
最近N个周期X都大于Y时返回1，否则返回0
用法: NDAY(X,Y,N)
例如: NDAY(CLOSE,OPEN,3) 表示连续3个周期收阳

EXIST 存在
最近N个周期(含当前周期)内有X大于0的周期时返回1，否则返回0；N不能小于1
用法: EXIST(X,N)
例如: EXIST(CLOSE>REF(HIGH,1),10) 表示10周期内曾收在前一周期最高价之上

EVERY 一直存在
X连续为1的周期数正好等于N时返回1，否则返回0；前N个周期返回0
用法: EVERY(X,N)
例如: EVERY(CLOSE>OPEN,5) 表示刚好连续5个周期收阳

LAST 持续存在
B大于0且小于A时，X连续为1的周期数正好等于A-B时返回1，否则返回0；前A个周期返回0
用法: LAST(X,A,B)
例如: LAST(CLOSE>OPEN,10,5) 表示刚好连续5个周期收阳

NOT 求逻辑非
X为0时返回1，否则返回0
用法: NOT(X)
例如: NOT(CLOSE>OPEN) 表示不收阳

IF 条件函数
X不为0时返回A，否则返回B
用法: IF(X,A,B)
例如: IF(CLOSE>OPEN,HIGH,LOW) 收阳取最高价，否则取最低价

IFF 条件函数
X不为0时返回A，否则返回B
用法: IFF(X,A,B)
本系统不支持此函数，请改用IF(X,A,B)

IFN 条件函数
X为0时返回A，否则返回B
用法: IFN(X,A,B)
本系统不支持此函数，请改用IF(X,B,A)

MAX 求最大值
返回A和B中较大的值
用法: MAX(A,B)
例如: MAX(CLOSE-OPEN,0) 收阳时返回实体长度，否则返回0

MIN 求最小值
返回A和B中较小的值
用法: MIN(A,B)
例如: MIN(CLOSE,OPEN) 表示实体的下端

ACOS 反余弦值
把X当作角度换算成弧度后求反余弦，结果为弧度
用法: ACOS(X)

ASIN 反正弦值
把X当作角度换算成弧度后求反正弦，结果为弧度
用法: ASIN(X)

ATAN 反正切值
把X当作角度换算成弧度后求反正切，结果为弧度
用法: ATAN(X)

COS 余弦值
返回角度X的余弦值
用法: COS(X)
例如: COS(60) 返回0.5

SIN 正弦值
返回角度X的正弦值
用法: SIN(X)
例如: SIN(90) 返回1

TAN 正切值
返回角度X的正切值
用法: TAN(X)
例如: TAN(45) 返回1

EXP 指数
返回e的X次幂
用法: EXP(X)
例如: EXP(1) 返回2.718

LN 求对数
在本系统中与LOG相同，返回以10为底的对数
用法: LN(X)
例如: LN(100) 返回2

LOG 求对数
返回以10为底的对数
用法: LOG(X)
例如: LOG(100) 返回2

SQRT 开平方
返回X的平方根
用法: SQRT(X)
例如: SQRT(CLOSE) 表示收盘价的平方根

ABS 求绝对值
返回X的绝对值
用法: ABS(X)
例如: ABS(CLOSE-OPEN) 表示实体长度

POW 乘幂
返回A的B次幂
用法: POW(A,B)
例如: POW(CLOSE,2) 表示收盘价的平方

CEILING 向上舍入
返回不小于X的最小整数
用法: CEILING(X)
例如: CEILING(12.3) 返回13，CEILING(-3.5) 返回-3

FLOOR 向下舍入
返回不大于X的最大整数
用法: FLOOR(X)
例如: FLOOR(12.3) 返回12，FLOOR(-3.5) 返回-4

INTPART 取整
返回X去掉小数部分后的整数(向0舍入)
用法: INTPART(X)
例如: INTPART(12.3) 返回12，INTPART(-3.5) 返回-3

BETWEEN 介于两个数之间
A介于B和C之间(不含B和C)时返回1，否则返回0
用法: BETWEEN(A,B,C)
例如: BETWEEN(CLOSE,MA(CLOSE,10),MA(CLOSE,5)) 表示收盘价在两条均线之间

AVEDEV 平均绝对偏差
返回最近N-1个周期(含当前周期)X与其平均值之差的绝对值之和，前几个周期取第一个可计算的值
用法: AVEDEV(X,N)
例如: AVEDEV(CLOSE,20)

DEVSQ 偏差平方和
返回最近N-1个周期(含当前周期)X与其平均值之差的平方和，前几个周期取第一个可计算的值
用法: DEVSQ(X,N)
例如: DEVSQ(CLOSE,20)

FORCAST 线性回归预测值
返回X的N周期线性回归预测值，等于3*WMA(X,N)-2*MA(X,N)
用法: FORECAST(X,N)
例如: FORECAST(CLOSE,10) 表示用10周期数据预测的本周期收盘价

SLOPE 线性回归斜率
返回当前周期之前N个周期X的线性回归斜率，N须大于1
用法: SLOPE(X,N)
例如: SLOPE(CLOSE,10) 表示收盘价10周期线性回归线的斜率

STD 估算标准差
返回最近N-1个周期(含当前周期)X的估算标准差，N须大于2；前几个周期取第一个可计算的值
用法: STD(X,N)
例如: STD(CLOSE,20) 布林线的带宽

STDP 总体标准差
返回最近N-1个周期(含当前周期)X的总体标准差，前几个周期取第一个可计算的值
用法: STDP(X,N)
例如: STDP(CLOSE,20)

VAR 估算样本方差
返回最近N-1个周期(含当前周期)X的估算样本方差，N须大于2；前几个周期取第一个可计算的值
用法: VAR(X,N)
例如: VAR(CLOSE,20)

VARP 总体样本方差
返回最近N-1个周期(含当前周期)X的总体样本方差，前几个周期取第一个可计算的值
用法: VARP(X,N)
例如: VARP(CLOSE,20)

BLOCKSETNUM 板块股票个数
返回板块内的品种个数
用法: BLOCKSETNUM(板块名)
本系统没有板块数据，不支持此函数

HORCALC 多品种统计
对板块内各品种的数据做统计
用法: HORCALC(板块名,数据项,计算方式,权重)
本系统没有板块数据，不支持此函数

COST 成本分布
返回有N%的持仓成本低于的价格
用法: COST(N)
本系统尚不支持此函数，使用时提示尚不支持

PEAK 波峰值
返回之字转向ZIG的前M个波峰的值
用法: PEAK(K,N,M)
本系统尚不支持此函数，使用时提示尚不支持

PEAKBARS 波峰位置
返回之字转向ZIG的前M个波峰到当前的周期数
用法: PEAKBARS(K,N,M)
本系统不支持此函数

SAR 抛物转向
返回抛物转向值，N为计算周期，S为步长，M为极值
用法: SAR(N,S,M)
本系统不支持此函数

SARTURN 抛物转向点
抛物转向向上时返回1，向下时返回-1，否则返回0
用法: SARTURN(N,S,M)
本系统不支持此函数

TROUGH 波谷值
返回之字转向ZIG的前M个波谷的值
用法: TROUGH(K,N,M)
本系统尚不支持此函数，使用时提示尚不支持

TROUGHBARS 波谷位置
返回之字转向ZIG的前M个波谷到当前的周期数
用法: TROUGHBARS(K,N,M)
本系统不支持此函数

WINNER 获利盘比例
返回以价格X卖出时的获利盘比例
用法: WINNER(X)
本系统尚不支持此函数，使用时提示尚不支持

LWINNER 近期获利盘比例
返回最近N周期的持仓中以价格X卖出时的获利盘比例
用法: LWINNER(N,X)
本系统不支持此函数

PWINNER 远期获利盘比例
返回N周期以前的持仓中以价格X卖出时的获利盘比例
用法: PWINNER(N,X)
本系统不支持此函数

COSTEX 区间成本
返回价格在A和B之间的持仓的平均成本
用法: COSTEX(A,B)
本系统不支持此函数

PPART 远期成本分布比例
返回N周期以前的持仓占全部持仓的比例
用法: PPART(N)
本系统不支持此函数

ZIG 之字转向
价格变化超过N%时转向，K取0至3分别表示开盘价、最高价、最低价、收盘价
用法: ZIG(K,N)
本系统不支持此函数

PLOYLINE 折线段
在条件满足的周期以PRICE为顶点画折线，条件不满足的周期跳过
用法: PLOYLINE(COND,PRICE)
例如: PLOYLINE(HIGH>=HHV(HIGH,20),HIGH) 连接20周期新高的折线

DRAWLINE 绘制直线段
在满足条件1和条件2的两个周期之间画直线
用法: DRAWLINE(COND1,PRICE1,COND2,PRICE2,EXPAND)
本系统不支持此函数，可用PLOYLINE代替

DRAWKLINE 绘制K线
以给定的最高、最低、开盘、收盘价画K线，收阳为红色空心，收阴为绿色实心
用法: DRAWKLINE(HIGH,LOW,OPEN,CLOSE)
例如: DRAWKLINE(H,L,O,C);

STICKLINE 绘制柱线
在每个周期从A到B画一条竖线，A大于B用颜色1，否则用颜色2
用法: STICKLINE(A,B,颜色1,颜色2)
例如: STICKLINE(CLOSE,OPEN,COLORRED,COLORGREEN); 画出K线实体

DRAWICON 绘制图标
条件为1的周期在PRICE位置画第TYPE号图标，TYPE取1至21
用法: DRAWICON(COND,PRICE,TYPE)
例如: DRAWICON(CLOSE>OPEN,LOW,1); 收阳时在最低价处画图标1

DRAWTEXT 显示文字
条件满足的周期在PRICE位置写出文字，文字用单引号括起
用法: DRAWTEXT(COND,PRICE,'文字')
例如: DRAWTEXT(CROSS(C,MA(C,5)),L,'买入');

COLOR 颜色
用COLOR加六位十六进制数指定颜色，按蓝、绿、红的次序各两位
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLOR00FFFF;
例如: COLOR0000FF 为红色，COLORFF0000 为蓝色

COLORBLACK 黑色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORBLACK;

COLORBLUE 蓝色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORBLUE;

COLORGREEN 绿色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORGREEN;

COLORCYAN 青色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORCYAN;

COLORRED 红色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORRED;

COLORMAGENTA 洋红色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORMAGENTA;

COLORBROWN 棕色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORBROWN;

COLORLIGHTGRAY 淡灰色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORLIGHTGRAY;

COLORGRAY 深灰色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORGRAY;

COLORLIGHTBLUE 淡蓝色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORLIGHTBLUE;

COLORLIGHTGREEN 淡绿色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORLIGHTGREEN;

COLORLIGHTCYAN 淡青色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORLIGHTCYAN;

COLORLIGHTRED 淡红色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORLIGHTRED;

COLORLIGHTMAGENTA 淡洋红色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORLIGHTMAGENTA;

COLORYELLOW 黄色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORYELLOW;

COLORWHITE 白色
用法: 写在输出线的属性中，如 MA5:MA(C,5),COLORWHITE;

LINETHICK 线宽
LINETHICK后跟1至9，表示线宽的像素数
用法: 写在输出线的属性中，如 MA5:MA(C,5),LINETHICK2;

STICK 柱状线
写在输出线的属性中时，坐标范围包含0值
用法: 如 MACD:DIF-DEA,STICK;
本系统中线仍按折线画出，画柱线请用STICKLINE或COLORSTICK

COLORSTICK 彩色柱状线
从0轴到X画柱线，X大于0用颜色1，否则用颜色2，并画出0轴
用法: COLORSTICK(X,颜色1,颜色2)
例如: COLORSTICK(DIF-DEA,COLORRED,COLORGREEN);

VOLSTICK 成交量柱线
从底部画到V的柱线，C大于O为上涨，用颜色1画空心柱，否则用颜色2画实心柱
用法: VOLSTICK(V,O,C,颜色1,颜色2)
例如: VOLSTICK(VOL,OPEN,CLOSE,COLORRED,COLORGREEN);

LINESTICK 同时画出柱状线和指标线
写在输出线的属性中
用法: 如 MACD:DIF-DEA,LINESTICK;
本系统不支持此属性，只画出指标线

CROSSDOT 小叉线
写在输出线的属性中，把指标线画成小叉
用法: 如 MA5:MA(C,5),CROSSDOT;
本系统不支持此属性，按普通线画出

CIRCLEDOT 小圆圈线
写在输出线的属性中，把指标线画成小圆圈
用法: 如 MA5:MA(C,5),CIRCLEDOT;
本系统不支持此属性，按普通线画出

POINTDOT 小点线
写在输出线的属性中，把指标线画成小点
用法: 如 MA5:MA(C,5),POINTDOT;
本系统不支持此属性，按普通线画出

BETWEEN 介于两个数之间
A介于B和C之间(不含B和C)时返回1，否则返回0
用法: BETWEEN(A,B,C)
例如: BETWEEN(CLOSE,LOW,HIGH) 表示收盘价不在最高价和最低价上

EMA 指数平滑移动平均
返回X的N周期指数平滑移动平均，Y=(2*X+(N-1)*Y')/(N+1)，Y'为上一周期的值；前N个周期按已有周期数计算
用法: EMA(X,N)
例如: EMA(CLOSE,12) 表示12周期的指数平滑均价

EXPMA 指数平滑移动平均
与EMA相同
用法: EXPMA(X,N)
例如: EXPMA(CLOSE,12) 表示12周期的指数平滑均价

FORCAST 线性回归预测值
返回X的N周期线性回归预测值，等于3*WMA(X,N)-2*MA(X,N)
用法: FORECAST(X,N)
例如: FORECAST(CLOSE,10)

TWR 新价线
按X的涨跌画新价线方块，X比前一周期上涨画红色方块，下跌画绿色方块
用法: TWR(X)
例如: TWR(CLOSE);

WMA 加权移动平均
返回X的N周期加权移动平均，越近的周期权重越大，当前周期权重为N
用法: WMA(X,N)
例如: WMA(CLOSE,20) 表示20周期的加权平均

XMA 偏移移动平均
返回以当前周期为中心的N周期平均，用到以后周期的数据，最新的数值会随行情变化
用法: XMA(X,N)
例如: XMA(CLOSE,9) 表示前后各4个周期的平均

FORECAST 线性回归预测值
返回X的N周期线性回归预测值，等于3*WMA(X,N)-2*MA(X,N)
用法: FORECAST(X,N)
例如: FORECAST(CLOSE,10)

BARSLASTCOUNT 条件连续成立次数
返回到当前周期为止X连续不为0的周期数，X为0的周期返回0
用法: BARSLASTCOUNT(X)
例如: BARSLASTCOUNT(CLOSE>OPEN) 表示连续收阳的周期数

RGB 自定义颜色
用红、绿、蓝三个0至255的分量组成颜色
用法: 颜色:=RGB(红,绿,蓝)
例如: C1:=RGB(255,128,0); STICKLINE(C,O,C1,COLORGREEN);

FINANCE 财务数据
返回第N项财务数据，N取1至64
用法: FINANCE(N)
本系统的行情不提供财务数据，调用时停止计算

DYNAINFO 动态行情
返回第N项动态行情数据，N取1至64
用法: DYNAINFO(N)
本系统的行情不提供动态行情数据，调用时停止计算

TECHNAME 公式名称
指定公式的简称，显示在指标窗口的标题中
用法: TECHNAME:=名称;
例如: TECHNAME:=BOLL;

TECHTITLE 公式描述
指定公式的中文说明
用法: TECHTITLE:=描述;
例如: TECHTITLE:=布林线;

DRAWK 显示K线
指定指标窗口是否同时画出K线
用法: DRAWK:=TRUE; 或 DRAWK:=FALSE;
例如: DRAWK:=TRUE; 在指标窗口中画出K线
)HELP";

} // namespace

// Returns the help split at each newline, with empty strings where the text has blank lines.
// Callers get a reference to the one shared list, valid until the program ends.
const QStringList& FormulaHelpLines()
{
    // Skipping the first byte drops the newline that follows the raw string's opening delimiter,
    // so lines[0] is the first headword line rather than an empty string. The newline before the
    // closing delimiter leaves one empty element at the end. A function-local static is
    // initialised once, even when first reached from several threads.
    static const QStringList lines = QString::fromUtf8(kHelp + 1).split(QLatin1Char('\n'));
    return lines;
}

// Returns a copy of the lines of one block, headword line first. Case does not matter in the name,
// and leading or trailing blanks are ignored.
QStringList FormulaHelpBlock(const QString& name)
{
    // Building the list on first use here means no separate set-up call is needed before the first
    // lookup.
    const QStringList& lines = FormulaHelpLines();
    // Uppercasing and appending one blank make the search exact on the whole word. For example,
    // "ma" becomes "MA ", which never matches a line starting with "MAX " or "MA(". Likewise "ema"
    // becomes "EMA ": the block whose first line has a parenthesis right after EMA is passed over,
    // and the later block whose first line starts with "EMA " is returned.
    const QString head = name.trimmed().toUpper() + QLatin1Char(' ');
    QStringList block;
    // An empty or all-blank name trims to nothing, leaving head as the single blank. It returns
    // the empty block instead of matching any line that happens to start with a blank.
    if (head.size() < 2)
        return block;
    // Linear scan from the top. The first line that both opens a block and begins with head wins,
    // so a repeated headword always yields its earliest block. lines[0] has no predecessor and
    // counts as opening a block.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Only a block's first line names it: usage lines may start with any word.
        if ((i > 0 && !lines[i - 1].isEmpty()) || !lines[i].startsWith(head, Qt::CaseInsensitive))
            continue;
        // Copies from the headword line down to the next empty line or the end of the list,
        // whichever comes first, and never more than 101 lines. The empty separator itself is not
        // copied. For a block of four text lines followed by a blank line, k runs over those four
        // lines and block ends with four entries.
        for (qsizetype k = i; k < lines.size() && !lines[k].isEmpty() && block.size() < 101; ++k)
            block << lines[k];
        // Ends the scan after the first match, so a later block with the same headword is never
        // appended to the first one.
        break;
    }
    // Empty when the name was blank or no block-opening line starts with it.
    return block;
}
